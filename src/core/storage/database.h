#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSqlDriver;

namespace zelvan {

// A named parameter and its value, for statements with :NAME placeholders.
using Binding = std::pair<QString, QVariant>;

class RowReader;
class ScannedRow;

// One connection to the reporting database file (SQLite through QtSql).
// Every failure throws DatabaseError with the engine's text.
class Database {
  public:
    enum class Mode {
        OpenExisting,  // the file must exist; it is never created by accident
        Create,        // the file must not exist yet
        // A new file (it must not exist yet) that nobody reads before it is whole and
        // that is copied into once: written without a journal and without waiting for
        // the disk (whoever needs it there syncs it once, whole). It stands alone: no
        // log files beside it.
        Scratch,
        // The file must exist and is only read: nothing is written to it or beside
        // it, not even a journal, and its schema is not trusted to run functions. For
        // a file from elsewhere, checked before the program takes it for its own.
        ReadOnly,
    };

    Database(const QString& filePath, Mode mode);
    // Opens an existing file for reading and writing, but first runs `check` on it while
    // nothing has been written to it or beside it (the journal mode is set only after):
    // a file `check` refuses by throwing is left exactly as it was, and the error goes
    // on. One connection does what a read-only check and a second opening would.
    Database(const QString& filePath, const std::function<void(const Database&)>& check);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& filePath() const { return filePath_; }
    QSqlDatabase handle() const;

    // A statement prepared once, to be bound and run many times.
    QSqlQuery prepare(const QString& sql) const;

    // Runs a prepared statement after binding the values; throws on failure.
    static void run(QSqlQuery& query, std::initializer_list<Binding> bindings = {});

    // Prepares and runs a statement; the result stays readable in the returned query.
    QSqlQuery exec(const QString& sql, std::initializer_list<Binding> bindings = {}) const;
    QSqlQuery exec(const QString& sql, const std::vector<Binding>& bindings) const;

    // How a transaction begins: taking the write lock at its first write, or at once.
    enum class Begin { Deferred, Immediate };

    // Runs `work` inside one transaction: all its writes take effect or none.
    void transaction(const std::function<void()>& work, Begin begin = Begin::Deferred) const;

    // Writes a consistent copy of the whole database into a new file. Inside an immediate
    // transaction that has written nothing yet, the copy is the state it began from.
    void copyTo(const QString& path) const;

    // Writes a consistent copy of the whole database into a new file (one that does not
    // exist yet) with the engine's page copy, in the rollback-journal mode, as a step of a
    // larger write. Every step reads one state, whatever other connections write
    // meanwhile; the live file is never opened but by the engine. `tick` is called
    // between steps, so that a window can stay responsive. No statement of this
    // connection may be running.
    void snapshotInto(const QString& newFile, const std::function<void()>& tick = {}) const;

    // Runs `work` with a bound on the time it may take: a statement still running
    // `seconds` after the start is stopped and fails (DatabaseError).
    void withTimeLimit(int seconds, const std::function<void()>& work) const;

    // True when the database has a table of this name (any letter case).
    bool hasTable(const QString& name) const;

  private:
    Database(const QString& filePath, Mode mode, const std::function<void(const Database&)>& check);
    friend void forEachScannedRow(const Database&, const QString&, const QString&,
                                  const std::vector<Binding>&,
                                  const std::function<void(const ScannedRow&)>&);
    friend class KeptStatement;
    struct KeptStatements;
    void finalizeKeptStatements() const;

    QString connectionName_;
    QString filePath_;
    // The bulk reads' statements, kept prepared for their next run on this connection.
    mutable std::unique_ptr<KeptStatements> kept_;
};

// One result row of a bulk read, read straight from the engine.
class RowReader {
  public:
    explicit RowReader(void* statement) : statement_(statement) {}
    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;  // a NULL gives an empty text
    // The text's bytes as stored (UTF-8), for a text most often never shown.
    QByteArray utf8(int column) const;
    // The same bytes without a copy: valid until the reader moves to the next row.
    QByteArrayView utf8View(int column) const;

  private:
    void* statement_;
};

// A value bound to a statement: an integer, or a real for a double.
struct SqlValue {
    SqlValue(int value) : integer(value) {}
    SqlValue(qint64 value) : integer(value) {}
    SqlValue(double value) : real(value), isReal(true) {}
    qint64 integer = 0;
    double real = 0;
    bool isReal = false;
};

// A statement prepared once with the engine's own interface, for the lookups and writes
// that run thousands of times: values bound by position, one row read at a time, no
// QVariant on the way. It must not outlive its Database. Throws DatabaseError.
class FastStatement {
  public:
    FastStatement(const Database& db, const QString& sql);
    ~FastStatement();
    FastStatement(const FastStatement&) = delete;
    FastStatement& operator=(const FastStatement&) = delete;

    // Binds the integers to ?1, ?2, … and runs the statement up to its first row;
    // false when it has none.
    bool first(std::initializer_list<qint64> values);
    // Binds the values to ?1, ?2, … and runs a statement that gives no rows (an insert,
    // a delete): the way to write thousands of rows. Throws DatabaseError with the
    // engine's reason (a full disk said in the program's language).
    void execute(std::initializer_list<SqlValue> values);
    const RowReader& row() const { return reader_; }
    // Ends the run, so that an unfinished read holds no lock.
    void finish();

  private:
    void* connection_ = nullptr;
    void* statement_ = nullptr;
    RowReader reader_{nullptr};
};

// Reads every row of a statement with the engine's own interface, without a QVariant for
// every value: the way to load thousands of values at once. Throws DatabaseError.
void forEachRow(const Database& db, const QString& sql, const std::vector<Binding>& bindings,
                const std::function<void(const RowReader&)>& row);
inline void forEachRow(const Database& db, const QString& sql,
                       std::initializer_list<Binding> bindings,
                       const std::function<void(const RowReader&)>& row) {
    forEachRow(db, sql, std::vector<Binding>(bindings), row);
}

// One row as the engine hands it over while it scans (see forEachScannedRow): numbers only.
class ScannedRow {
  public:
    explicit ScannedRow(void** values) : values_(values) {}
    qint64 integer(int column) const;
    // The number, or nothing for a NULL.
    std::optional<double> optionalReal(int column) const;

  private:
    void** values_;
};

// Reads the rows of "select <columns> <rest>" by having the engine hand each row over as
// it scans, without returning it from the statement: for reads of many thousands of small
// rows, where stepping the statement row by row costs more than the scan itself. The
// columns must be expressions the engine can pass as function arguments; `rest` is the
// statement's "from ... where ..." with named parameters, without "order by": rows come
// in the order of the scan, as the plain select without an order gives them, so a read
// that needs an order must not use this. Throws DatabaseError; an exception from `row`
// stops the read and is thrown on.
void forEachScannedRow(const Database& db, const QString& columns, const QString& rest,
                       const std::vector<Binding>& bindings,
                       const std::function<void(const ScannedRow&)>& row);

// The user-readable text of a failed statement.
QString databaseErrorText(const QSqlQuery& query);

// The version of the SQLite library the program runs with ("3.40.1").
QString sqliteVersion();

// Empty when Qt's SQLite driver and the program use the same libsqlite3 (the fast paths
// take the engine's connection out of the driver); otherwise what differs. Every new
// connection checks it first.
QString sharedEngineProblem(const QSqlDriver* driver);

}  // namespace zelvan
