#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/storage/dialect.h"

class QSqlError;

namespace zelvan {

// A named parameter and its value, for statements with :NAME placeholders.
using Binding = std::pair<QString, QVariant>;

class FastStatement;
class RowReader;
class RowWriter;
class ScannedRow;

// An object of a database's schema, as its catalogue lists it.
struct SchemaObject {
    enum class Kind { Table, VirtualTable, View, Trigger, Index, Other };
    Kind kind = Kind::Other;
    QString name;
};

// Which rows of a table a replacement takes: those whose `column` holds `value`.
struct RowScope {
    QString column;
    qint64 value = 0;
};

// Of one table, the rows of a scope alone.
struct TableScope {
    QString table;
    RowScope rows;
};

// The rows of one table to be replaced by those of the same table in a database file.
struct ReplacedRows {
    QString table;
    QStringList columns;  // copied by name, in this order
    // The rows that go and come (the values of one organisation); every row when none.
    std::optional<RowScope> scope = std::nullopt;
    QString order = {};  // the order the rows are written in (a column list)
};

// How a replacement of rows from a database file goes.
struct RowReplacement {
    int seconds = 0;                  // the longest it may take
    std::function<void()> tick = {};  // called between the tables, for a window to stay alive
    // Run inside the replacement's transaction before anything is written: the write lock
    // is held from then on.
    std::function<void()> first = {};
};

// One connection to a reporting database, whatever engine holds it. Statements go through
// Qt's SQL layer with bound values; what an engine does its own way (its catalogue, its
// bulk reads, its copies) each engine implements behind these calls. Every failure throws
// DatabaseError with the engine's text in the program's words.
class Database {
  public:
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // What the engine spells its own way.
    const Dialect& dialect() const { return dialect_; }
    // Where the database is, as the user is shown it (a file, a server).
    virtual QString shownLocation() const = 0;

    QSqlDatabase handle() const;

    // A statement prepared once, to be bound and run many times.
    QSqlQuery prepare(const QString& sql) const;

    // Runs a prepared statement after binding the values; throws on failure.
    void run(QSqlQuery& query, std::initializer_list<Binding> bindings = {}) const;

    // Prepares and runs a statement; the result stays readable in the returned query.
    QSqlQuery exec(const QString& sql, std::initializer_list<Binding> bindings = {}) const;
    QSqlQuery exec(const QString& sql, const std::vector<Binding>& bindings) const;

    // How a transaction begins.
    //  - Deferred: it takes the write lock at its first write.
    //  - Immediate: it takes the write lock at once, so that no other write comes between
    //    its reads and its writes. A database file has one write lock; on a server the
    //    lock is that of what `lockName` names (one form's values): transactions that
    //    name the same thing follow one another, the others go on side by side.
    //  - Exclusive: a step that changes what every workstation works on (a period change,
    //    a structure update, a return). It waits for the writes under way and holds off
    //    those to come; on a server it is refused while another workstation is
    //    connected, with a message that names them.
    //  - Reading: reads that must see one state of the database (the formulas and the
    //    values a control checks them against), and writes nothing.
    enum class Begin { Deferred, Immediate, Exclusive, Reading };

    // Runs `work` inside one transaction: all its writes take effect or none. Inside a
    // transaction already open on this connection, the work is part of that one.
    void transaction(const std::function<void()>& work, Begin begin = Begin::Deferred,
                     const QString& lockName = {}) const;

    // How many times the connection was made anew after it was lost (a server restarted):
    // the statements prepared before went with the old one and are prepared again.
    quint64 connectionGeneration() const { return generation_; }

    // Runs `work` with a bound on the time it may take: a statement still running
    // `seconds` after the start is stopped and fails (DatabaseError).
    virtual void withTimeLimit(int seconds, const std::function<void()>& work) const = 0;

    // The catalogue: the schema's objects, the columns of a table named in any letter
    // case (in their order; none without the table), and its computed columns.
    virtual std::vector<SchemaObject> schemaObjects() const = 0;
    virtual QStringList tableColumns(const QString& table) const = 0;
    virtual QStringList computedColumns(const QString& table) const = 0;
    // Every table's columns in one look, keyed by the table's name in capitals.
    virtual QHash<QString, QStringList> allTableColumns() const;
    // Inserts every row `rows` (a query run on any connection) holds into `columns` of
    // `table`, value by value as the source typed them, many rows to a statement: one
    // round trip for many rows, within every engine's limit of bound values. `tick` is
    // called now and then, for a window to stay alive. The names are the program's own.
    virtual void insertRows(const QString& table, const QStringList& columns, QSqlQuery& rows,
                            const std::function<void()>& tick = {}) const;

    // True when the database has a table of this name (any letter case).
    bool hasTable(const QString& name) const;
    QStringList indexNames() const;

    // A writer of many rows into `columns` of `table`, the fastest way the engine takes
    // them (prepared inserts into a file, a bulk copy into a server's table): the values
    // of a save. The rows are in only once finish() returned; a writer dropped before
    // leaves the transaction to be rolled back. The names are the program's own.
    virtual std::unique_ptr<RowWriter> writeRows(const QString& table,
                                                 const QStringList& columns) const;

    // A statement for the lookups and writes that run thousands of times: values bound by
    // position, one row read at a time, no QVariant on the way. It must not outlive this
    // connection.
    virtual std::unique_ptr<FastStatement> prepareFast(const QString& sql) const = 0;

    // Reads every row of a statement without a QVariant for every value: the way to load
    // thousands of values at once.
    virtual void forEachRow(const QString& sql, const std::vector<Binding>& bindings,
                            const std::function<void(const RowReader&)>& row) const = 0;

    // Reads the numbers of "select <columns> <rest>" in the order the engine finds them
    // (`rest` has no "order by"): for reads of many thousands of small rows. An engine
    // with a faster way than stepping a statement uses it. An exception from `row` stops
    // the read and is thrown on.
    virtual void forEachScannedRow(const QString& columns, const QString& rest,
                                   const std::vector<Binding>& bindings,
                                   const std::function<void(const ScannedRow&)>& row) const;

    // Writes a consistent copy of the whole database into a new database file (one that
    // does not exist yet). Inside an immediate transaction that has written nothing yet,
    // the copy is the state it began from.
    // With `only`, a server's copy leaves out that table's other rows: a copy taken from a
    // server shared by several organisations to a workstation holds its own organisation's
    // values alone. A database file is the workstation's own and is copied whole.
    virtual void copyTo(const QString& path,
                        const std::optional<TableScope>& only = std::nullopt) const = 0;

    // The same as a step of a larger write: every step reads one state, whatever other
    // connections write meanwhile, and `tick` is called between steps so that a window
    // can stay responsive. No statement of this connection may be running.
    virtual void snapshotInto(const QString& newFile,
                              const std::function<void()>& tick = {}) const = 0;

    // A new database file holding one table with its rows and nothing else: `create`
    // lists its columns with their types, `columns` the names copied.
    virtual void copyTableInto(const QString& newFile, const QString& table, const QString& create,
                               const QStringList& columns) const = 0;

    // Replaces rows of tables of this database by those of the same tables in the database
    // file `source`, in one transaction, taking nothing else of that file (its schema,
    // indexes, settings). The replacement may grow the database only by a few times the
    // source's size. Throws with the old rows in place.
    virtual void replaceRowsFrom(const QString& source, const std::vector<ReplacedRows>& tables,
                                 const RowReplacement& how) const = 0;

  protected:
    explicit Database(Dialect dialect);

    // A name for a new connection in Qt's SQL layer, never given before.
    static QString nextConnectionName();

    // The name of the connection in Qt's SQL layer: set by the engine's constructor once
    // the connection is open.
    QString connectionName_;

    // Start the transactions of each kind (see Begin).
    virtual void beginDeferred() const;
    virtual void beginImmediate(const QString& lockName) const = 0;
    virtual void beginExclusive() const = 0;
    // A file's engine reads one state inside any transaction.
    virtual void beginReading() const { beginDeferred(); }

    // Called before a statement or a transaction starts outside a transaction: an engine
    // whose connection can be lost makes it anew here (and counts a generation).
    virtual void ensureConnected() const {}
    mutable quint64 generation_ = 0;

    // The user-readable text of a failure the engine reported through Qt.
    virtual QString errorText(const QSqlError& error) const;

    // Whether a Transaction of this connection is open.
    bool inTransaction() const { return inTransaction_; }

    // Whether a query's rows are read from the engine one at a time as they are stepped
    // through (a file's engine), or come whole when it runs. A server's driver reading
    // row by row loses the rows not yet read when another statement runs on the
    // connection meanwhile (a read inside another's loop): there every query's rows come
    // whole, and no read cuts another short.
    bool rowByRow_ = true;

  private:
    friend class Transaction;
    Dialect dialect_;
    mutable bool inTransaction_ = false;
};

// One transaction, from its construction to commit(); if it is left without commit()
// (an exception, an early return) its writes are rolled back.
class Transaction {
  public:
    explicit Transaction(const Database& db, Database::Begin begin = Database::Begin::Deferred,
                         const QString& lockName = {});
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Makes the writes take effect; throws DatabaseError (and rolls back) when they cannot.
    void commit();

  private:
    const Database& db_;
    bool open_ = true;
};

// One result row of a bulk read, read straight from the engine.
class RowReader {
  public:
    virtual ~RowReader() = default;
    virtual bool isNull(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    // The text; a NULL gives an empty text.
    virtual QString text(int column) const = 0;
    // The text's bytes (UTF-8) without a copy: valid until the reader moves to the next row.
    virtual QByteArrayView utf8View(int column) const = 0;
    // The same bytes, copied: for a text most often never shown.
    QByteArray utf8(int column) const { return utf8View(column).toByteArray(); }
};

// A value bound to a statement: an integer, a real for a double, a text (UTF-8, not
// copied: it must outlive the call it is bound in) or none.
struct SqlValue {
    enum class Kind { Integer, Real, Text, None };
    SqlValue(int value) : integer(value) {}
    SqlValue(qint64 value) : integer(value) {}
    SqlValue(double value) : real(value), kind(Kind::Real) {}
    explicit SqlValue(QByteArrayView value) : text(value), kind(Kind::Text) {}
    static SqlValue none() {
        SqlValue value(0);
        value.kind = Kind::None;
        return value;
    }
    qint64 integer = 0;
    double real = 0;
    QByteArrayView text;
    Kind kind = Kind::Integer;
};

// How a column's values are read and written in bulk: by the type the program declares
// for it, whatever type an engine gives the value.
enum class ColumnKind { Integer, Number, Text };

// The value of a column of a row read in bulk, as its kind says (none for a NULL); a
// text's bytes stay valid until the reader moves on.
SqlValue valueOf(const RowReader& row, int column, ColumnKind kind);

// A statement prepared once (Database::prepareFast), run many times. Throws DatabaseError.
class FastStatement {
  public:
    virtual ~FastStatement() = default;
    // Binds the integers to ?1, ?2, … and runs the statement up to its first row;
    // false when it has none.
    virtual bool first(std::initializer_list<qint64> values) = 0;
    // Binds the values to ?1, ?2, … and runs a statement that gives no rows (an insert,
    // a delete): the way to write thousands of rows. The engine's reason (a full disk)
    // is said in the program's language.
    virtual void execute(const SqlValue* values, size_t count) = 0;
    void execute(std::initializer_list<SqlValue> values) { execute(values.begin(), values.size()); }
    virtual const RowReader& row() const = 0;
    // Ends the run, so that an unfinished read holds no lock.
    virtual void finish() = 0;
};

// Writes many rows into one table (Database::writeRows). Throws DatabaseError.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    // One row: the values of the columns in their order.
    virtual void add(const SqlValue* values, size_t count) = 0;
    void add(std::initializer_list<SqlValue> values) { add(values.begin(), values.size()); }
    // Every row added is written (a bulk copy ends here).
    virtual void finish() = 0;
};

// One row of a scanned read: numbers only.
class ScannedRow {
  public:
    virtual ~ScannedRow() = default;
    virtual qint64 integer(int column) const = 0;
    // The number, or nothing for a NULL.
    virtual std::optional<double> optionalReal(int column) const = 0;
};

inline void forEachRow(const Database& db, const QString& sql, const std::vector<Binding>& bindings,
                       const std::function<void(const RowReader&)>& row) {
    db.forEachRow(sql, bindings, row);
}
inline void forEachRow(const Database& db, const QString& sql,
                       std::initializer_list<Binding> bindings,
                       const std::function<void(const RowReader&)>& row) {
    db.forEachRow(sql, std::vector<Binding>(bindings), row);
}
inline void forEachScannedRow(const Database& db, const QString& columns, const QString& rest,
                              const std::vector<Binding>& bindings,
                              const std::function<void(const ScannedRow&)>& row) {
    db.forEachScannedRow(columns, rest, bindings, row);
}

// Throws DatabaseError "Помилка бази даних: <what>".
[[noreturn]] void failDatabase(const QString& what);

}  // namespace zelvan
