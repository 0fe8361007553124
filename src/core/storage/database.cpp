#include "core/storage/database.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <charconv>
#include <optional>

#include "core/base/error.h"

namespace zelvan {

void failDatabase(const QString& what) {
    throw DatabaseError(QStringLiteral("Помилка бази даних: %1").arg(what));
}

Database::Database(Dialect dialect) : dialect_(dialect) {}

QString Database::nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("zelvan-%1").arg(counter.fetchAndAddRelaxed(1));
}

void Database::insertRows(const QString& table, const QStringList& columns, QSqlQuery& rows,
                          const std::function<void()>& tick) const {
    // 400 rows of the widest table (13 columns) stay far below every engine's limit.
    constexpr qsizetype kRowsPerStatement = 400;
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    const QString oneRow = u'(' + marks.join(QStringLiteral(", ")) + u')';
    const QString start = QStringLiteral("insert into %1 (%2) values ")
                              .arg(table, columns.join(QStringLiteral(", ")));
    const auto statement = [&](qsizetype count) {
        QStringList values;
        for (qsizetype i = 0; i < count; ++i) values << oneRow;
        return prepare(start + values.join(u','));
    };
    std::optional<QSqlQuery> full;  // the statement of a whole batch, prepared once
    std::vector<QVariant> pending;
    const auto flush = [&] {
        if (pending.empty()) return;
        const qsizetype count = qsizetype(pending.size()) / columns.size();
        std::optional<QSqlQuery> last;  // the shorter last batch
        if (count == kRowsPerStatement && !full) full.emplace(statement(count));
        QSqlQuery& insert = count == kRowsPerStatement ? *full : last.emplace(statement(count));
        for (size_t i = 0; i < pending.size(); ++i) insert.bindValue(int(i), pending[i]);
        run(insert);
        pending.clear();
        if (tick) tick();
    };
    while (rows.next()) {
        for (qsizetype c = 0; c < columns.size(); ++c) pending.push_back(rows.value(int(c)));
        if (qsizetype(pending.size()) >= kRowsPerStatement * columns.size()) flush();
    }
    flush();
}

namespace {

// Rows written by one prepared insert, run for each.
class InsertWriter final : public RowWriter {
  public:
    explicit InsertWriter(std::unique_ptr<FastStatement> insert) : insert_(std::move(insert)) {}
    void add(const SqlValue* values, size_t count) override { insert_->execute(values, count); }
    void finish() override {}

  private:
    std::unique_ptr<FastStatement> insert_;
};

}  // namespace

namespace {

// Whether a text is a number that reads as zero ("0", "0.0", "-0", "0e0").
bool isZeroText(QByteArrayView text) {
    double value = 1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value == 0;
}

}  // namespace

SqlValue valueOf(const RowReader& row, int column, ColumnKind kind) {
    if (row.isNull(column)) return SqlValue::none();
    // A file's engine keeps what a column was given, whatever its declared type: a value
    // that is not of the column's kind (a fraction in an integer column, a text that reads
    // as no number) goes on as it is, never as a number it is not.
    switch (kind) {
        case ColumnKind::Integer: {
            const qint64 integer = row.integer(column);
            const double real = row.real(column);
            if (real != double(integer)) return SqlValue(real);
            if (integer == 0 && !isZeroText(row.utf8View(column)))
                return SqlValue(row.utf8View(column));
            return SqlValue(integer);
        }
        case ColumnKind::Number: {
            const double real = row.real(column);
            if (real == 0 && !isZeroText(row.utf8View(column)))
                return SqlValue(row.utf8View(column));
            return SqlValue(real);
        }
        case ColumnKind::Text:
            break;
    }
    return SqlValue(row.utf8View(column));
}

std::unique_ptr<RowWriter> Database::writeRows(const QString& table,
                                               const QStringList& columns) const {
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    return std::make_unique<InsertWriter>(prepareFast(
        QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))));
}

Database::~Database() {
    if (connectionName_.isEmpty()) return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

QString Database::errorText(const QSqlError& error) const {
    QString text = error.databaseText();
    if (text.isEmpty()) text = error.driverText();
    if (text.isEmpty()) text = error.text();
    return text;
}

QSqlDatabase Database::handle() const {
    return QSqlDatabase::database(connectionName_, false);
}

QSqlQuery Database::prepare(const QString& sql) const {
    if (!inTransaction_) ensureConnected();
    QSqlQuery query(handle());
    query.setForwardOnly(rowByRow_);
    if (!query.prepare(sql)) failDatabase(errorText(query.lastError()));
    return query;
}

void Database::run(QSqlQuery& query, std::initializer_list<Binding> bindings) const {
    for (const auto& [name, value] : bindings) query.bindValue(name, value);
    if (!query.exec()) failDatabase(errorText(query.lastError()));
}

QSqlQuery Database::exec(const QString& sql, std::initializer_list<Binding> bindings) const {
    return exec(sql, std::vector<Binding>(bindings));
}

QSqlQuery Database::exec(const QString& sql, const std::vector<Binding>& bindings) const {
    if (bindings.empty()) {
        if (!inTransaction_) ensureConnected();
        // Run as it is: a server prepares only queries and changes of rows, not the
        // statements that make tables or end a transaction.
        QSqlQuery query(handle());
        query.setForwardOnly(rowByRow_);
        if (!query.exec(sql)) failDatabase(errorText(query.lastError()));
        return query;
    }
    QSqlQuery query = prepare(sql);
    for (const auto& [name, value] : bindings) query.bindValue(name, value);
    if (!query.exec()) failDatabase(errorText(query.lastError()));
    return query;
}

void Database::transaction(const std::function<void()>& work, Begin begin,
                           const QString& lockName) const {
    // Inside a transaction of this connection the work is part of it.
    if (inTransaction_) {
        work();
        return;
    }
    Transaction transaction(*this, begin, lockName);
    work();
    transaction.commit();
}

void Database::beginDeferred() const {
    QSqlDatabase db = handle();
    if (!db.transaction()) failDatabase(errorText(db.lastError()));
}

Transaction::Transaction(const Database& db, Database::Begin begin, const QString& lockName)
    : db_(db) {
    const auto start = [&] {
        switch (begin) {
            case Database::Begin::Deferred:
                db.beginDeferred();
                break;
            case Database::Begin::Immediate:
                db.beginImmediate(lockName);
                break;
            case Database::Begin::Exclusive:
                db.beginExclusive();
                break;
            case Database::Begin::Reading:
                db.beginReading();
                break;
        }
    };
    db.ensureConnected();
    try {
        start();
    } catch (const DatabaseError&) {
        // A connection lost while nothing ran on it (a server restarted meanwhile) is made
        // anew once, and the transaction begun on the new one: nothing was done yet.
        const quint64 before = db.generation_;
        db.ensureConnected();
        if (db.generation_ == before) throw;
        start();
    }
    db.inTransaction_ = true;
}

Transaction::~Transaction() {
    if (!open_) return;
    db_.inTransaction_ = false;
    // Left without commit: an exception is on its way, or the work gave up. A rollback
    // that fails (a failed commit may have rolled back already) has nothing to add.
    QSqlDatabase handle = db_.handle();
    if (!handle.rollback()) {
        try {
            db_.exec(QStringLiteral("rollback"));
        } catch (const DatabaseError&) {
        }
    }
}

void Transaction::commit() {
    QSqlDatabase handle = db_.handle();
    if (!handle.commit()) {
        const QString text = db_.errorText(handle.lastError());
        failDatabase(text);  // the destructor rolls back
    }
    open_ = false;
    db_.inTransaction_ = false;
}

QHash<QString, QStringList> Database::allTableColumns() const {
    QHash<QString, QStringList> columns;
    for (const SchemaObject& object : schemaObjects())
        if (object.kind == SchemaObject::Kind::Table)
            columns.insert(object.name.toUpper(), tableColumns(object.name));
    return columns;
}

bool Database::hasTable(const QString& name) const {
    for (const SchemaObject& object : schemaObjects())
        if (object.kind == SchemaObject::Kind::Table &&
            object.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList Database::indexNames() const {
    QStringList names;
    for (const SchemaObject& object : schemaObjects())
        if (object.kind == SchemaObject::Kind::Index) names << object.name;
    return names;
}

namespace {

// A row of a plain read seen as a scanned row.
class RowAsScanned final : public ScannedRow {
  public:
    explicit RowAsScanned(const RowReader& row) : row_(row) {}
    qint64 integer(int column) const override { return row_.integer(column); }
    std::optional<double> optionalReal(int column) const override {
        if (row_.isNull(column)) return std::nullopt;
        return row_.real(column);
    }

  private:
    const RowReader& row_;
};

}  // namespace

void Database::forEachScannedRow(const QString& columns, const QString& rest,
                                 const std::vector<Binding>& bindings,
                                 const std::function<void(const ScannedRow&)>& row) const {
    forEachRow(QStringLiteral("select %1 %2").arg(columns, rest), bindings,
               [&](const RowReader& reader) { row(RowAsScanned(reader)); });
}

}  // namespace zelvan
