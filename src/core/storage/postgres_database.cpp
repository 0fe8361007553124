#include "core/storage/postgres_database.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "core/base/error.h"
#include "core/storage/sqlite_database.h"

namespace zelvan {

namespace {

// The oldest server the program's statements are written for.
constexpr int kOldestServer = 120000;

}  // namespace

bool isServerUri(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
           trimmed.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

QString shownServerUri(const QString& uri) {
    QUrl url(uri.trimmed());
    if (!url.isValid()) return uri.trimmed();
    url.setPassword(QString());
    return url.toString();
}

QString serverUriProblem(const QString& uri) {
    if (uri.trimmed().isEmpty()) return {};
    const QUrl url(uri.trimmed(), QUrl::StrictMode);
    const QString database = url.path().mid(1);
    const QString shown = shownServerUri(uri);
    if (!isServerUri(uri) || !url.isValid() || url.host().isEmpty() || database.isEmpty() ||
        database.contains(u'/'))
        return QStringLiteral(
                   "Адреса сервера бази даних \"%1\" не прочитана: вона має бути такою, як "
                   "postgresql://користувач@сервер:5432/база.")
            .arg(shown);
    if (!url.password().isEmpty())
        return QStringLiteral(
                   "В адресі сервера бази даних \"%1\" записано пароль. Пароль зберігайте у "
                   "файлі ~/.pgpass, як для кожної програми PostgreSQL, а не в адресі.")
            .arg(shown);
    return {};
}

PostgresDatabase::PostgresDatabase(const QString& uri, const QString& workstation)
    : Database(Dialect(Engine::PostgreSQL)), shown_(shownServerUri(uri)) {
    if (uri.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("Адресу сервера бази даних не вказано."));
    if (const QString problem = serverUriProblem(uri); !problem.isEmpty())
        throw DatabaseError(problem);
    const QUrl url(uri.trimmed(), QUrl::StrictMode);
    const QString database = url.path().mid(1);
    // The URI's own parameters (sslmode, sslrootcert, connect_timeout, …) go to libpq as
    // they are; a connection that cannot be made is not waited for long.
    QStringList options;
    bool timeoutGiven = false;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key.contains(u'=') || key.contains(u';') || value.contains(u';'))
            throw DatabaseError(
                QStringLiteral("Параметр \"%1\" адреси сервера бази даних не прочитано.").arg(key));
        options << key + u'=' + value;
        timeoutGiven = timeoutGiven || key == QStringLiteral("connect_timeout");
    }
    if (!timeoutGiven) options << QStringLiteral("connect_timeout=10");
    if (!workstation.isEmpty() && !workstation.contains(u';'))
        options << QStringLiteral("application_name=zelvan-") + workstation;

    const QString name = nextConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DatabaseError(QStringLiteral(
            "Драйвер PostgreSQL бібліотеки Qt не встановлено (пакет libqt6sql6-psql); до сервера "
            "бази даних не підключитися."));
    }
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setUserName(QUrl::fromPercentEncoding(url.userName(QUrl::FullyEncoded).toLatin1()));
    db.setDatabaseName(database);
    db.setConnectOptions(options.join(u';'));
    if (!db.open()) {
        const QString why = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DatabaseError(
            QStringLiteral("Сервер бази даних \"%1\" недоступний: %2").arg(shown_, why));
    }
    connectionName_ = name;
    // The server's notices (an index that is there already) are none of the user's business.
    exec(QStringLiteral("set client_min_messages = warning"));
    QSqlQuery version = exec(QStringLiteral("select current_setting('server_version_num')::int"));
    if (version.next() && version.value(0).toInt() < kOldestServer) {
        const QString shownVersion = serverVersion();
        throw DatabaseError(
            QStringLiteral(
                "Сервер бази даних \"%1\" має версію PostgreSQL %2, а програмі потрібна 12 "
                "або новіша.")
                .arg(shown_, shownVersion));
    }
}

PostgresDatabase::~PostgresDatabase() = default;

QString PostgresDatabase::shownLocation() const {
    return shown_;
}

QString PostgresDatabase::serverVersion() const {
    QSqlQuery version = exec(QStringLiteral("select current_setting('server_version')"));
    return version.next() ? version.value(0).toString() : QString();
}

void PostgresDatabase::beginImmediate() const {
    // One transaction-level lock that every such step takes: they follow one another, and
    // none comes between another's reads and its writes.
    exec(QStringLiteral("begin"));
    try {
        exec(QStringLiteral("select pg_advisory_xact_lock(hashtext('zelvan-exclusive'))"));
    } catch (...) {
        exec(QStringLiteral("rollback"));
        throw;
    }
}

void PostgresDatabase::withTimeLimit(int seconds, const std::function<void()>& work) const {
    // A statement still running past the limit is stopped by the server.
    exec(QStringLiteral("select set_config('statement_timeout', :ms, false)"),
         {{QStringLiteral(":ms"), QString::number(qint64(seconds) * 1000)}});
    struct Restore {
        const PostgresDatabase& db;
        ~Restore() {
            try {
                db.exec(QStringLiteral("select set_config('statement_timeout', '0', false)"));
            } catch (const ZelvanError&) {
                // A connection lost meanwhile has no setting to restore.
            }
        }
    } restore{*this};
    work();
}

std::vector<SchemaObject> PostgresDatabase::schemaObjects() const {
    QSqlQuery query = exec(QStringLiteral(
        "select c.relkind::text, c.relname from pg_class c join pg_namespace n on n.oid = "
        "c.relnamespace where n.nspname = current_schema() and c.relkind in ('r', 'p', 'v', "
        "'m', 'i', 'f') "
        "union all select 't', t.tgname from pg_trigger t join pg_class c on c.oid = t.tgrelid "
        "join pg_namespace n on n.oid = c.relnamespace where n.nspname = current_schema() and "
        "not t.tgisinternal"));
    std::vector<SchemaObject> objects;
    while (query.next()) {
        const QString kind = query.value(0).toString();
        SchemaObject object{SchemaObject::Kind::Other, query.value(1).toString()};
        if (kind == u"r" || kind == u"p")
            object.kind = SchemaObject::Kind::Table;
        else if (kind == u"v" || kind == u"m")
            object.kind = SchemaObject::Kind::View;
        else if (kind == u"i")
            object.kind = SchemaObject::Kind::Index;
        else if (kind == u"f")
            object.kind = SchemaObject::Kind::VirtualTable;
        else if (kind == u"t")
            object.kind = SchemaObject::Kind::Trigger;
        objects.push_back(std::move(object));
    }
    return objects;
}

namespace {

const QString kColumnsOf = QStringLiteral(
    "select a.attname, format_type(a.atttypid, a.atttypmod), a.attgenerated::text from "
    "pg_attribute a join pg_class c on c.oid = a.attrelid join pg_namespace n on n.oid = "
    "c.relnamespace where n.nspname = current_schema() and c.relkind in ('r', 'p') and "
    "lower(c.relname) = lower(:t) and a.attnum > 0 and not a.attisdropped order by a.attnum");

}  // namespace

QStringList PostgresDatabase::tableColumns(const QString& table) const {
    // The stored columns, as a database file lists them: computed ones are not among them.
    QSqlQuery info = exec(kColumnsOf, {{QStringLiteral(":t"), table}});
    QStringList columns;
    while (info.next())
        if (info.value(2).toString().isEmpty()) columns << info.value(0).toString();
    return columns;
}

QStringList PostgresDatabase::computedColumns(const QString& table) const {
    QSqlQuery info = exec(kColumnsOf, {{QStringLiteral(":t"), table}});
    QStringList columns;
    while (info.next())
        if (!info.value(2).toString().isEmpty()) columns << info.value(0).toString();
    return columns;
}

namespace {

// One row of a query, read through Qt's driver.
class QueryRowReader final : public RowReader {
  public:
    explicit QueryRowReader(const QSqlQuery& query) : query_(query) {}
    bool isNull(int column) const override { return query_.isNull(column); }
    qint64 integer(int column) const override { return query_.value(column).toLongLong(); }
    double real(int column) const override { return query_.value(column).toDouble(); }
    QString text(int column) const override { return query_.value(column).toString(); }
    QByteArrayView utf8View(int column) const override {
        if (size_t(column) >= bytes_.size()) bytes_.resize(size_t(column) + 1);
        bytes_[size_t(column)] = query_.value(column).toString().toUtf8();
        return bytes_[size_t(column)];
    }

  private:
    const QSqlQuery& query_;
    mutable std::vector<QByteArray> bytes_;
};

// A statement prepared once on the server, bound by position for every run.
class ServerStatement final : public FastStatement {
  public:
    ServerStatement(const Database& db, const QString& sql) : query_(db.prepare(sql)) {}
    bool first(std::initializer_list<qint64> values) override {
        int index = 0;
        for (const qint64 value : values) query_.bindValue(index++, value);
        run();
        return query_.next();
    }
    void execute(std::initializer_list<SqlValue> values) override {
        int index = 0;
        for (const SqlValue& value : values)
            query_.bindValue(index++,
                             value.isReal ? QVariant(value.real) : QVariant(value.integer));
        run();
    }
    const RowReader& row() const override { return reader_; }
    void finish() override { query_.finish(); }

  private:
    void run() {
        if (!query_.exec()) failDatabase(query_.lastError().text());
    }
    QSqlQuery query_;
    QueryRowReader reader_{query_};
};

}  // namespace

std::unique_ptr<FastStatement> PostgresDatabase::prepareFast(const QString& sql) const {
    return std::make_unique<ServerStatement>(*this, sql);
}

void PostgresDatabase::forEachRow(const QString& sql, const std::vector<Binding>& bindings,
                                  const std::function<void(const RowReader&)>& row) const {
    QSqlQuery rows = exec(sql, bindings);
    const QueryRowReader reader(rows);
    while (rows.next()) row(reader);
}

std::vector<PostgresDatabase::TableShape> PostgresDatabase::tableShapes() const {
    std::vector<TableShape> shapes;
    for (const SchemaObject& object : schemaObjects()) {
        if (object.kind != SchemaObject::Kind::Table) continue;
        TableShape shape{object.name, {}, {}};
        QSqlQuery info = exec(kColumnsOf, {{QStringLiteral(":t"), object.name}});
        while (info.next()) {
            const QString column = info.value(0).toString();
            if (column.compare(dialect().rowKey(), Qt::CaseInsensitive) == 0) continue;
            const QString type = info.value(1).toString();
            QString declared = type.toUpper();
            if (type == u"bigint" || type == u"integer" || type == u"smallint")
                declared = QStringLiteral("INTEGER");
            else if (type == u"double precision" || type == u"real")
                declared = QStringLiteral("REAL");
            else if (type.startsWith(u"character varying"))
                declared = QStringLiteral("VARCHAR") + type.mid(type.indexOf(u'('));
            shape.columns << column.toUpper();
            shape.types << declared;
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

void PostgresDatabase::writeTablesInto(const QString& newFile,
                                       const std::function<void()>& tick) const {
    // One state of the whole database: a repeatable-read snapshot, or the transaction
    // already open (which, having written nothing yet, sees what it began from).
    const bool own = !inTransaction();
    if (own) exec(QStringLiteral("begin isolation level repeatable read read only"));
    try {
        SqliteDatabase file(newFile, SqliteDatabase::Mode::Scratch);
        file.transaction([&] {
            for (const TableShape& shape : tableShapes()) {
                QStringList definitions;
                for (qsizetype i = 0; i < shape.columns.size(); ++i)
                    definitions << shape.columns.at(i) + u' ' + shape.types.at(i);
                // Names from the server's own catalogue of the program's tables.
                file.exec(QStringLiteral("create table %1 (%2)")
                              .arg(shape.name.toUpper(), definitions.join(QStringLiteral(", "))));
                QSqlQuery rows =
                    exec(QStringLiteral("select %1 from %2")
                             .arg(shape.columns.join(QStringLiteral(", ")), shape.name));
                file.insertRows(shape.name.toUpper(), shape.columns, rows, tick);
            }
        });
    } catch (...) {
        if (own) exec(QStringLiteral("rollback"));
        throw;
    }
    if (own) exec(QStringLiteral("commit"));
}

void PostgresDatabase::copyTo(const QString& path) const {
    writeTablesInto(path, {});
}

void PostgresDatabase::snapshotInto(const QString& newFile,
                                    const std::function<void()>& tick) const {
    writeTablesInto(newFile, tick);
}

void PostgresDatabase::copyTableInto(const QString& newFile, const QString& table,
                                     const QString& create, const QStringList& columns) const {
    SqliteDatabase file(newFile, SqliteDatabase::Mode::Scratch);
    file.transaction([&] {
        // The names come from the program's own table list.
        file.exec(QStringLiteral("create table main.%1 (%2)").arg(table, create));
        QSqlQuery rows = exec(
            QStringLiteral("select %1 from %2").arg(columns.join(QStringLiteral(", ")), table));
        file.insertRows(QStringLiteral("main.") + table, columns, rows);
    });
}

void PostgresDatabase::replaceRowsFrom(const QString& source,
                                       const std::vector<ReplacedRows>& tables,
                                       const RowReplacement& how) const {
    // The file is only read (it was checked before: our tables, plain, intact); its rows go
    // into our schema as any other rows do.
    const SqliteDatabase file(source, SqliteDatabase::Mode::ReadOnly);
    withTimeLimit(how.seconds, [&] {
        Transaction transaction(*this, Begin::Immediate);
        if (how.first) how.first();
        for (const ReplacedRows& rows : tables) {
            // The names come from the program's own table list; the value is bound.
            const QString where = rows.scope
                                      ? QStringLiteral(" where %1 = :scope").arg(rows.scope->column)
                                      : QString();
            std::vector<Binding> bindings;
            if (rows.scope) bindings.push_back({QStringLiteral(":scope"), rows.scope->value});
            exec(QStringLiteral("delete from %1%2").arg(rows.table, where), bindings);
            QSqlQuery read = file.exec(
                QStringLiteral("select %1 from %2%3%4")
                    .arg(rows.columns.join(QStringLiteral(", ")), rows.table, where,
                         rows.order.isEmpty() ? QString()
                                              : QStringLiteral(" order by ") + rows.order),
                bindings);
            insertRows(rows.table, rows.columns, read);
            if (how.tick) how.tick();
        }
        transaction.commit();
    });
}

}  // namespace zelvan
