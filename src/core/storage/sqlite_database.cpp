#include "core/storage/sqlite_database.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <cerrno>
#include <chrono>
#include <exception>

#include "core/base/error.h"
#include "core/os/files.h"

namespace zelvan {

namespace {

// The engine's own words for a full or read-only disk are English; these say it in the
// program's language, the engine's text following.
QString engineReason(int code) {
    switch (code & 0xFF) {
        case SQLITE_FULL:
            return QStringLiteral("на диску немає вільного місця");
        case SQLITE_READONLY:
            return QStringLiteral("файл бази даних доступний лише для читання");
        case SQLITE_PERM:
            return QStringLiteral("немає прав доступу до файлу бази даних");
        case SQLITE_CANTOPEN:
            return QStringLiteral("файл бази даних не вдалося відкрити");
        case SQLITE_NOTADB:
            return QStringLiteral("файл не є базою даних");
        case SQLITE_CORRUPT:
            return QStringLiteral("файл бази даних пошкоджено");
        case SQLITE_IOERR:
            return QStringLiteral("помилка читання або запису диска");
        case SQLITE_INTERRUPT:
            return QStringLiteral("роботу перервано");
        default:
            return {};
    }
}

QString withReason(int code, const QString& text) {
    const QString reason = engineReason(code);
    return reason.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(reason, text);
}

QString sqliteErrorText(const QSqlError& error) {
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    QString text = error.databaseText();
    if (text.isEmpty()) text = error.driverText();
    if (text.isEmpty()) text = error.text();
    return numeric ? withReason(code, text) : text;
}

[[noreturn]] void fail(const QString& what) {
    failDatabase(what);
}

}  // namespace

// The fast paths work on the engine's own connection, taken out of Qt's SQLite driver:
// that is sound only when the driver and the program use one and the same libsqlite3
// (true of Debian's Qt, which links the system's library). The driver's plugin is found
// by the code of its class, and the engine's entry point it resolves must be the
// program's own. Empty when they agree; otherwise the message that says what differs.
QString sharedEngineProblem(const QSqlDriver* driver) {
    Dl_info plugin{};
    const void* classCode = driver ? *reinterpret_cast<void* const*>(driver) : nullptr;
    if (!classCode || !dladdr(classCode, &plugin) || !plugin.dli_fname)
        return QStringLiteral("не вдалося знайти модуль драйвера SQLite бібліотеки Qt");
    void* loaded = dlopen(plugin.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!loaded) return {};  // the driver is built into Qt itself: it calls what we call
    const void* theirs = dlsym(loaded, "sqlite3_libversion_number");
    dlclose(loaded);
    const void* ours = reinterpret_cast<const void*>(&sqlite3_libversion_number);
    if (theirs == ours) return {};
    Dl_info engine{};
    const QString where = theirs && dladdr(theirs, &engine) && engine.dli_fname
                              ? QString::fromLocal8Bit(engine.dli_fname)
                              : QString::fromLocal8Bit(plugin.dli_fname);
    return QStringLiteral(
               "драйвер SQLite бібліотеки Qt (%1) використовує не ту бібліотеку "
               "SQLite, що програма (%2)")
        .arg(where, QString::fromLatin1(sqlite3_libversion()));
}

namespace {

void checkSharedEngine(const QSqlDriver* driver) {
    static const QString problem = sharedEngineProblem(driver);
    if (!problem.isEmpty())
        throw DatabaseError(
            QStringLiteral("Програму встановлено неправильно: %1. Перевстановіть пакет zelvan "
                           "разом із пакетами Qt з того самого джерела.")
                .arg(problem));
}

}  // namespace

SqliteDatabase::SqliteDatabase(const QString& filePath, Mode mode)
    : SqliteDatabase(filePath, mode, {}) {}

SqliteDatabase::SqliteDatabase(const QString& filePath,
                               const std::function<void(const SqliteDatabase&)>& check)
    : SqliteDatabase(filePath, Mode::OpenExisting, check) {}

SqliteDatabase::SqliteDatabase(const QString& filePath, Mode mode,
                               const std::function<void(const SqliteDatabase&)>& check)
    : Database(Dialect(Engine::SQLite)), filePath_(filePath) {
    const QString connectionName = nextConnectionName();
    const bool exists = QFileInfo::exists(filePath);
    const bool creates = mode == Mode::Create || mode == Mode::Scratch;
    if (!creates && !exists) {
        throw DatabaseError(QStringLiteral("Файл бази даних \"%1\" не знайдено.")
                                .arg(QDir::toNativeSeparators(filePath)));
    }
    if (creates && exists) {
        throw DatabaseError(QStringLiteral("Файл бази даних \"%1\" уже існує.")
                                .arg(QDir::toNativeSeparators(filePath)));
    }
    if (mode == Mode::Create) {
        // The program's own database holds the organisation's figures: readable by its
        // owner alone. The engine gives its log files the mode of the database file.
        const int fd = ::open(QFile::encodeName(filePath).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw DatabaseError(
                QStringLiteral("Файл бази даних \"%1\" не вдалося створити: %2")
                    .arg(QDir::toNativeSeparators(filePath), systemErrorText(errno)));
        ::close(fd);
    }
    // A database this constructor made and could not set up goes again, with any log.
    auto removeMade = qScopeGuard([&] {
        if (mode != Mode::Create) return;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(filePath + QLatin1String(suffix));
    });
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    try {
        checkSharedEngine(db.driver());
    } catch (...) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    db.setDatabaseName(filePath);
    if (mode == Mode::ReadOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        const QString text = sqliteErrorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        fail(text);
    }
    // From here on the connection is this object's: closed and removed with it.
    connectionName_ = connectionName;
    try {
        // WAL keeps readers and the single writer apart and makes commits cheap;
        // the first statement also tells whether the file is a database at all.
        // New databases take larger pages: a large database then copies and checks in
        // far fewer steps. (An existing file keeps the page size it was made with.)
        if (mode == Mode::ReadOnly) {
            // Functions named in a foreign schema (views, triggers, defaults) are not
            // run, and the first statement tells whether the file is a database at all.
            exec(QStringLiteral("PRAGMA trusted_schema=OFF"));
            exec(QStringLiteral("select count(*) from sqlite_master"));
            return;
        }
        if (creates) exec(QStringLiteral("PRAGMA page_size=16384"));
        // Databases from outside are attached to this connection to be copied from:
        // functions named in their schema are never run.
        exec(QStringLiteral("PRAGMA trusted_schema=OFF"));
        if (check) {
            // Reading the schema also tells whether the file is a database at all.
            exec(QStringLiteral("select count(*) from sqlite_master"));
            check(*this);
        }
        if (mode == Mode::Scratch) {
            exec(QStringLiteral("PRAGMA journal_mode=OFF"));
            exec(QStringLiteral("PRAGMA synchronous=OFF"));
            return;
        }
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Reads through a memory map: no system call per page for large reads and copies.
        exec(QStringLiteral("PRAGMA mmap_size=1073741824"));
    } catch (...) {
        finalizeKeptStatements();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        connectionName_.clear();
        throw;
    }
    removeMade.dismiss();
}

// Statements kept prepared, looked up by their text. Few texts run in bulk, so a short
// list is searched; a statement is taken out while it runs, so that a read inside
// another read of the same text prepares its own.
struct SqliteDatabase::KeptStatements {
    static constexpr size_t kLimit = 32;
    std::vector<std::pair<QString, sqlite3_stmt*>> statements;
    bool scanFunction = false;  // the scanned reads' function is registered on the connection

    sqlite3_stmt* take(const QString& sql) {
        for (auto it = statements.begin(); it != statements.end(); ++it) {
            if (it->first == sql) {
                sqlite3_stmt* statement = it->second;
                statements.erase(it);
                return statement;
            }
        }
        return nullptr;
    }
    void keep(const QString& sql, sqlite3_stmt* statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (statements.size() >= kLimit) {
            sqlite3_finalize(statements.front().second);
            statements.erase(statements.begin());
        }
        statements.emplace_back(sql, statement);
    }
    ~KeptStatements() {
        for (const auto& kept : statements) sqlite3_finalize(kept.second);
    }
};

void SqliteDatabase::finalizeKeptStatements() const {
    kept_.reset();
}

SqliteDatabase::~SqliteDatabase() {
    // The engine does not close a connection that still has statements; the connection
    // itself is closed by the base.
    finalizeKeptStatements();
}

QString SqliteDatabase::shownLocation() const {
    return QDir::toNativeSeparators(filePath_);
}

QString SqliteDatabase::errorText(const QSqlError& error) const {
    return sqliteErrorText(error);
}

void SqliteDatabase::beginImmediate(const QString&) const {
    // A database file has one write lock, whatever the transaction names.
    exec(QStringLiteral("begin immediate"));
}

void SqliteDatabase::beginExclusive() const {
    // The file's write lock holds off every other writer; readers go on with what was
    // committed before, as the file's engine lets them.
    exec(QStringLiteral("begin immediate"));
}

namespace {

// Copies every page of one database into another; throws with the engine's text.
void copyPages(sqlite3* destination, sqlite3* source, const std::function<void()>& tick) {
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup) fail(QString::fromUtf8(sqlite3_errmsg(destination)));
    int rc;
    // Steps of 1024 pages (4 to 64 MB) keep a window responsive without slowing the copy.
    while ((rc = sqlite3_backup_step(backup, 1024)) == SQLITE_OK || rc == SQLITE_BUSY ||
           rc == SQLITE_LOCKED) {
        if (tick) tick();
        if (rc != SQLITE_OK) sqlite3_sleep(20);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) fail(withReason(rc, QString::fromUtf8(sqlite3_errstr(rc))));
}

struct Connection {
    sqlite3* handle = nullptr;
    ~Connection() { sqlite3_close_v2(handle); }
};

// A copy of a WAL database file stands alone: it is switched to the rollback journal, so
// that it opens on a read-only medium and leaves no log files beside it. The switch does
// not wait for the disk: whoever needs the copy there syncs it once, when it is whole.
void makeStandAlone(const QString& path) {
    Connection copy;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &copy.handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK ||
        sqlite3_exec(copy.handle, "PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(copy.handle)));
}

}  // namespace

void SqliteDatabase::copyTo(const QString& path, const std::optional<TableScope>&) const {
    auto* connection = static_cast<sqlite3*>(engine());
    if (sqlite3_get_autocommit(connection)) {
        exec(QStringLiteral("vacuum into :file"), {{QStringLiteral(":file"), path}});
        return;
    }
    // Inside a transaction of this connection the engine cannot vacuum. A second connection
    // of the engine reads what was last committed, which, while this one holds the write
    // lock and has written nothing yet, is the very state this transaction began from.
    Connection reader;
    if (sqlite3_open_v2(filePath_.toUtf8().constData(), &reader.handle,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(reader.handle)));
    sqlite3_busy_timeout(reader.handle, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(reader.handle, "vacuum into ?1", -1, &statement, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(reader.handle)));
    const QByteArray target = path.toUtf8();
    sqlite3_bind_text(statement, 1, target.constData(), int(target.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) fail(withReason(rc, QString::fromUtf8(sqlite3_errmsg(reader.handle))));
}

void SqliteDatabase::snapshotInto(const QString& newFile, const std::function<void()>& tick) const {
    auto* connection = static_cast<sqlite3*>(engine());
    // The live file is read by the engine alone. Another descriptor of it, closed, would
    // drop every lock this process holds on it, and another program's connection would
    // then take the log away under this one.
    Connection target;
    if (sqlite3_open_v2(newFile.toUtf8().constData(), &target.handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(target.handle));
        fail(QStringLiteral("не вдалося створити файл \"%1\": %2")
                 .arg(QDir::toNativeSeparators(newFile), why));
    }
    // The copy is a new file nobody reads before it is whole: it needs no journal of its
    // own. (Whoever needs it on the disk at once syncs it.)
    sqlite3_exec(target.handle, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                 nullptr);
    // One read transaction over the whole copy: every step reads the same state, and
    // another program's writes meanwhile neither mix in nor start the copy over.
    const bool ownTransaction = sqlite3_get_autocommit(connection) != 0;
    if (ownTransaction && sqlite3_exec(connection, "begin; select count(*) from sqlite_master",
                                       nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(connection)));
    {
        const auto end = qScopeGuard([&] {
            if (ownTransaction) sqlite3_exec(connection, "commit", nullptr, nullptr, nullptr);
        });
        copyPages(target.handle, connection, tick);
    }
    // The pages carry the live file's log mode.
    sqlite3_close_v2(target.handle);
    target.handle = nullptr;
    makeStandAlone(newFile);
}

void SqliteDatabase::withTimeLimit(int seconds, const std::function<void()>& work) const {
    auto* connection = static_cast<sqlite3*>(engine());
    QDeadlineTimer deadline{std::chrono::seconds(seconds)};
    // Asked every few thousand steps of the engine: a non-zero answer stops the statement.
    sqlite3_progress_handler(
        connection, 10000,
        [](void* timer) { return static_cast<QDeadlineTimer*>(timer)->hasExpired() ? 1 : 0; },
        &deadline);
    const auto restore =
        qScopeGuard([&] { sqlite3_progress_handler(connection, 0, nullptr, nullptr); });
    work();
}

void* SqliteDatabase::engine() const {
    const QVariant handle = this->handle().driver()->handle();
    sqlite3* connection = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                              ? *static_cast<sqlite3* const*>(handle.data())
                              : nullptr;
    if (!connection) fail(QStringLiteral("немає з'єднання з базою даних"));
    return connection;
}

std::vector<SchemaObject> SqliteDatabase::schemaObjects() const {
    std::vector<SchemaObject> objects;
    QSqlQuery query =
        exec(QStringLiteral("select type, name, coalesce(sql, '') from sqlite_master"));
    while (query.next()) {
        const QString type = query.value(0).toString();
        SchemaObject object{SchemaObject::Kind::Other, query.value(1).toString()};
        if (type == QStringLiteral("table"))
            object.kind = query.value(2).toString().simplified().startsWith(
                              QStringLiteral("create virtual"), Qt::CaseInsensitive)
                              ? SchemaObject::Kind::VirtualTable
                              : SchemaObject::Kind::Table;
        else if (type == QStringLiteral("view"))
            object.kind = SchemaObject::Kind::View;
        else if (type == QStringLiteral("trigger"))
            object.kind = SchemaObject::Kind::Trigger;
        else if (type == QStringLiteral("index"))
            object.kind = SchemaObject::Kind::Index;
        objects.push_back(std::move(object));
    }
    return objects;
}

QStringList SqliteDatabase::tableColumns(const QString& table) const {
    QSqlQuery info =
        exec(QStringLiteral("select p.name from sqlite_master m join pragma_table_info(m.name) p "
                            "where m.type = 'table' and m.name = :t collate nocase"),
             {{QStringLiteral(":t"), table}});
    QStringList columns;
    while (info.next()) columns << info.value(0).toString();
    return columns;
}

QStringList SqliteDatabase::computedColumns(const QString& table) const {
    QSqlQuery info =
        exec(QStringLiteral("select name from pragma_table_xinfo(:t) where hidden <> 0"),
             {{QStringLiteral(":t"), table}});
    QStringList columns;
    while (info.next()) columns << info.value(0).toString();
    return columns;
}

QHash<QString, QStringList> SqliteDatabase::allTableColumns() const {
    // Every column of every table, in one statement.
    QSqlQuery info =
        exec(QStringLiteral("select m.name, p.name from sqlite_master m join "
                            "pragma_table_info(m.name) p where m.type = 'table'"));
    QHash<QString, QStringList> present;
    while (info.next()) present[info.value(0).toString().toUpper()] << info.value(1).toString();
    return present;
}

bool SqliteDatabase::passesQuickCheck() const {
    QSqlQuery check = exec(QStringLiteral("PRAGMA quick_check"));
    return check.next() && check.value(0).toString() == QStringLiteral("ok");
}

bool passesQuickCheck(const QString& path) {
    try {
        return SqliteDatabase(path, SqliteDatabase::Mode::ReadOnly).passesQuickCheck();
    } catch (const ZelvanError&) {
        return false;
    }
}

QString SqliteDatabase::textEncoding() const {
    QSqlQuery encoding = exec(QStringLiteral("PRAGMA encoding"));
    return encoding.next() ? encoding.value(0).toString() : QStringLiteral("UTF-8");
}

namespace {

// Whether a table of an attached database has exactly these columns in this order.
bool hasColumns(const SqliteDatabase& db, const QString& table, const QStringList& wanted,
                const QString& schema) {
    QSqlQuery info = db.exec(QStringLiteral("select name from pragma_table_info(:t, :s)"),
                             {{QStringLiteral(":t"), table}, {QStringLiteral(":s"), schema}});
    QStringList columns;
    while (info.next()) columns << info.value(0).toString().toUpper();
    QStringList upper;
    for (const QString& column : wanted) upper << column.toUpper();
    return columns == upper;
}

}  // namespace

void SqliteDatabase::copyTableInto(const QString& newFile, const QString& table,
                                   const QString& create, const QStringList& columns) const {
    SqliteDatabase single(newFile, Mode::Scratch);
    single.exec(QStringLiteral("attach database :file as source"),
                {{QStringLiteral(":file"), filePath_}});
    // The names come from the program's own table list.
    single.exec(QStringLiteral("create table main.%1 (%2)").arg(table, create));
    // With the same columns in the same order the engine copies the rows' records as
    // they are, without taking them apart; otherwise column by column.
    const QString names = columns.join(QStringLiteral(", "));
    single.exec(hasColumns(single, table, columns, QStringLiteral("source"))
                    ? QStringLiteral("insert into main.%1 select * from source.%1").arg(table)
                    : QStringLiteral("insert into main.%1 (%2) select %2 from source.%1")
                          .arg(table, names));
    single.exec(QStringLiteral("detach database source"));
}

void SqliteDatabase::replaceRowsFrom(const QString& source, const std::vector<ReplacedRows>& tables,
                                     const RowReplacement& how) const {
    exec(QStringLiteral("attach database :file as upd"), {{QStringLiteral(":file"), source}});
    QSqlQuery sizes =
        exec(QStringLiteral("select page_size, page_count, max_page_count "
                            "from pragma_page_size, pragma_page_count, pragma_max_page_count"));
    sizes.next();
    const qint64 pageBytes = std::max<qint64>(sizes.value(0).toLongLong(), 512);
    const qint64 allowed =
        sizes.value(1).toLongLong() + 4 * (QFileInfo(source).size() / pageBytes) + 1024;
    const qint64 previousMax = sizes.value(2).toLongLong();
    sizes.finish();
    // Numbers of the program's own making, not text from outside.
    exec(QStringLiteral("PRAGMA main.max_page_count=%1").arg(allowed));
    const auto restore = qScopeGuard([&] {
        try {
            exec(QStringLiteral("PRAGMA main.max_page_count=%1").arg(previousMax));
            exec(QStringLiteral("detach database upd"));
        } catch (const ZelvanError&) {
            // The connection is closed with the program; nothing to tell the user.
        }
    });
    withTimeLimit(how.seconds, [&] {
        Transaction transaction(*this, Begin::Exclusive);
        if (how.first) how.first();
        for (const ReplacedRows& rows : tables) {
            // Table and column names come from the program's own table list.
            const QString columns = rows.columns.join(QStringLiteral(", "));
            // The names come from the program's own table list; the value is bound.
            const QString where = rows.scope
                                      ? QStringLiteral(" where %1 = :scope").arg(rows.scope->column)
                                      : QString();
            std::vector<Binding> bindings;
            if (rows.scope) bindings.push_back({QStringLiteral(":scope"), rows.scope->value});
            // When every row of ours is one that goes, the table is emptied whole: the
            // engine then drops its pages at once instead of taking each row out of every
            // index (a return of a million values of a database's one organisation). The
            // look for another row goes through an index that starts with the column.
            bool othersStay = false;
            if (rows.scope) {
                QSqlQuery others =
                    exec(QStringLiteral("select exists (select 1 from main.%1 where %2 < :scope or "
                                        "%2 > :scope or %2 is null)")
                             .arg(rows.table, rows.scope->column),
                         bindings);
                othersStay = others.next() && others.value(0).toInt() != 0;
            }
            if (othersStay)
                exec(QStringLiteral("delete from main.%1%2").arg(rows.table, where), bindings);
            else
                exec(QStringLiteral("delete from main.%1").arg(rows.table));
            // The source's rows are read through its own index when the order has one; a
            // damaged one is harmless here, since every row read is inserted into our
            // tables and indexes as any other row.
            exec(QStringLiteral("insert into main.%1 (%2) select %2 from upd.%1%3%4")
                     .arg(rows.table, columns, where,
                          rows.order.isEmpty() ? QString()
                                               : QStringLiteral(" order by ") + rows.order),
                 bindings);
            if (how.tick) how.tick();
        }
        transaction.commit();
    });
}

namespace {

// One row of a statement being stepped.
class SqliteRowReader final : public RowReader {
  public:
    explicit SqliteRowReader(sqlite3_stmt* statement) : statement_(statement) {}
    bool isNull(int column) const override {
        return sqlite3_column_type(statement_, column) == SQLITE_NULL;
    }
    qint64 integer(int column) const override { return sqlite3_column_int64(statement_, column); }
    double real(int column) const override { return sqlite3_column_double(statement_, column); }
    QByteArrayView utf8View(int column) const override {
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        if (!chars) return {};
        return QByteArrayView(chars, sqlite3_column_bytes(statement_, column));
    }
    QString text(int column) const override {
        // The file keeps text as UTF-8: read as it is stored (the engine's own conversion
        // to UTF-16 is far slower than Qt's).
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        if (!chars) return {};
        return QString::fromUtf8(chars, sqlite3_column_bytes(statement_, column));
    }

  private:
    sqlite3_stmt* statement_;
};

// A statement prepared once with the engine's own interface.
class SqliteStatement final : public FastStatement {
  public:
    SqliteStatement(sqlite3* connection, const QString& sql) : connection_(connection) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(connection, text.constData(), int(text.size()),
                               SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(connection)));
        reader_ = SqliteRowReader(statement_);
    }
    ~SqliteStatement() override { sqlite3_finalize(statement_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool first(std::initializer_list<qint64> values) override {
        sqlite3_reset(statement_);
        int index = 1;
        for (const qint64 value : values) {
            if (sqlite3_bind_int64(statement_, index++, value) != SQLITE_OK)
                fail(QString::fromUtf8(sqlite3_errmsg(connection_)));
        }
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) return true;
        sqlite3_reset(statement_);
        if (rc != SQLITE_DONE) fail(QString::fromUtf8(sqlite3_errmsg(connection_)));
        return false;
    }

    void execute(const SqlValue* values, size_t count) override {
        sqlite3_reset(statement_);
        int index = 1;
        for (const SqlValue* value = values; value != values + count; ++value) {
            int rc = SQLITE_OK;
            switch (value->kind) {
                case SqlValue::Kind::Integer:
                    rc = sqlite3_bind_int64(statement_, index, value->integer);
                    break;
                case SqlValue::Kind::Real:
                    rc = sqlite3_bind_double(statement_, index, value->real);
                    break;
                case SqlValue::Kind::Text:
                    rc = sqlite3_bind_text(statement_, index, value->text.data(),
                                           int(value->text.size()), SQLITE_TRANSIENT);
                    break;
                case SqlValue::Kind::None:
                    rc = sqlite3_bind_null(statement_, index);
                    break;
            }
            if (rc != SQLITE_OK)
                fail(withReason(rc, QString::fromUtf8(sqlite3_errmsg(connection_))));
            ++index;
        }
        const int rc = sqlite3_step(statement_);
        if (rc != SQLITE_DONE) {
            const QString text = withReason(sqlite3_extended_errcode(connection_),
                                            QString::fromUtf8(sqlite3_errmsg(connection_)));
            sqlite3_reset(statement_);
            fail(text);
        }
        sqlite3_reset(statement_);
    }

    const RowReader& row() const override { return reader_; }
    void finish() override { sqlite3_reset(statement_); }

  private:
    sqlite3* connection_;
    sqlite3_stmt* statement_ = nullptr;
    SqliteRowReader reader_{nullptr};
};

}  // namespace

std::unique_ptr<FastStatement> SqliteDatabase::prepareFast(const QString& sql) const {
    auto statement = std::make_unique<SqliteStatement>(static_cast<sqlite3*>(engine()), sql);
    return statement;
}

// A statement of a bulk read taken from the connection's kept statements (or prepared),
// bound, and put back, reset, however the read ends.
class KeptStatement {
  public:
    KeptStatement(const SqliteDatabase& db, const QString& sql,
                  const std::vector<Binding>& bindings)
        : db_(db), sql_(sql), connection_(static_cast<sqlite3*>(db.engine())) {
        if (!db.kept_) db.kept_ = std::make_unique<SqliteDatabase::KeptStatements>();
        statement_ = db.kept_->take(sql);
        if (!statement_) {
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v3(connection_, text.constData(), int(text.size()),
                                   SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK)
                fail(QString::fromUtf8(sqlite3_errmsg(connection_)));
        }
        try {
            for (const auto& [name, value] : bindings) bind(name, value);
        } catch (...) {
            db_.kept_->keep(sql_, statement_);
            throw;
        }
    }
    ~KeptStatement() { db_.kept_->keep(sql_, statement_); }
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;

    sqlite3_stmt* statement() const { return statement_; }
    sqlite3* connection() const { return connection_; }

  private:
    void bind(const QString& name, const QVariant& value) {
        const int index = sqlite3_bind_parameter_index(statement_, name.toUtf8().constData());
        if (index == 0) fail(QStringLiteral("немає параметра %1").arg(name));
        int rc = SQLITE_OK;
        if (value.isNull())
            rc = sqlite3_bind_null(statement_, index);
        else if (value.typeId() == QMetaType::Double)
            rc = sqlite3_bind_double(statement_, index, value.toDouble());
        else if (value.typeId() == QMetaType::QString) {
            const QByteArray bytes = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement_, index, bytes.constData(), int(bytes.size()),
                                   SQLITE_TRANSIENT);
        } else
            rc = sqlite3_bind_int64(statement_, index, value.toLongLong());
        if (rc != SQLITE_OK) fail(QString::fromUtf8(sqlite3_errmsg(connection_)));
    }

    const SqliteDatabase& db_;
    const QString& sql_;
    sqlite3* connection_;
    sqlite3_stmt* statement_ = nullptr;
};

void SqliteDatabase::forEachRow(const QString& sql, const std::vector<Binding>& bindings,
                                const std::function<void(const RowReader&)>& row) const {
    const KeptStatement kept(*this, sql, bindings);
    const SqliteRowReader reader(kept.statement());
    int rc;
    while ((rc = sqlite3_step(kept.statement())) == SQLITE_ROW) row(reader);
    if (rc != SQLITE_DONE) fail(QString::fromUtf8(sqlite3_errmsg(kept.connection())));
}

namespace {

// The values the engine hands over for one scanned row.
class SqliteScannedRow final : public ScannedRow {
  public:
    explicit SqliteScannedRow(sqlite3_value** values) : values_(values) {}
    qint64 integer(int column) const override { return sqlite3_value_int64(values_[column]); }
    std::optional<double> optionalReal(int column) const override {
        sqlite3_value* value = values_[column];
        if (sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
        return sqlite3_value_double(value);
    }

  private:
    sqlite3_value** values_;
};

// The function the engine calls for every row of a scanned read. Its first argument is
// the read's receiver, bound as a pointer of this type only: a statement cannot make one
// up, and the function is refused in a schema (views, triggers), so it runs only where
// this program's own statement calls it.
constexpr char kScanFunction[] = "zelvan_scanned_row";
constexpr char kScanPointerType[] = "zelvan-scanned-row";

struct ScanReceiver {
    const std::function<void(const ScannedRow&)>* row = nullptr;
    std::exception_ptr failure;  // what `row` threw, thrown on once the engine has stopped
};

void scannedRow(sqlite3_context* context, int count, sqlite3_value** values) {
    auto* receiver =
        count > 0 ? static_cast<ScanReceiver*>(sqlite3_value_pointer(values[0], kScanPointerType))
                  : nullptr;
    if (!receiver) {
        sqlite3_result_error(context, "zelvan_scanned_row: no receiver", -1);
        return;
    }
    try {
        (*receiver->row)(SqliteScannedRow(values + 1));
    } catch (...) {
        receiver->failure = std::current_exception();
        sqlite3_result_error(context, "stopped", -1);
        return;
    }
    sqlite3_result_int(context, 1);
}

}  // namespace

// Instead of stepping the statement row by row, the engine hands each row to a function
// of the program as it scans: for many thousands of small rows the stepping costs more
// than the scan itself.
void SqliteDatabase::forEachScannedRow(const QString& columns, const QString& rest,
                                       const std::vector<Binding>& bindings,
                                       const std::function<void(const ScannedRow&)>& row) const {
    auto* connection = static_cast<sqlite3*>(engine());
    if (!kept_) kept_ = std::make_unique<KeptStatements>();
    if (!kept_->scanFunction) {
        if (sqlite3_create_function_v2(connection, kScanFunction, -1,
                                       SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, scannedRow,
                                       nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(connection)));
        kept_->scanFunction = true;
    }
    const QString sql = QStringLiteral("select count(%1(:zelvan_receiver, %2)) %3")
                            .arg(QLatin1StringView(kScanFunction), columns, rest);
    const KeptStatement kept(*this, sql, bindings);
    ScanReceiver receiver{&row, nullptr};
    const int index = sqlite3_bind_parameter_index(kept.statement(), ":zelvan_receiver");
    if (sqlite3_bind_pointer(kept.statement(), index, &receiver, kScanPointerType, nullptr) !=
        SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(connection)));
    int rc;
    while ((rc = sqlite3_step(kept.statement())) == SQLITE_ROW) {
    }
    if (receiver.failure) std::rethrow_exception(receiver.failure);
    if (rc != SQLITE_DONE) fail(QString::fromUtf8(sqlite3_errmsg(connection)));
}

QString sqliteVersion() {
    return QString::fromLatin1(sqlite3_libversion());
}

}  // namespace zelvan
