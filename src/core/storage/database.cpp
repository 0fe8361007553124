#include "core/storage/database.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <QAtomicInteger>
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

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("zelvan-%1").arg(counter.fetchAndAddRelaxed(1));
}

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

QString errorText(const QSqlError& error) {
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    QString text = error.databaseText();
    if (text.isEmpty()) text = error.driverText();
    if (text.isEmpty()) text = error.text();
    return numeric ? withReason(code, text) : text;
}

[[noreturn]] void fail(const QString& what) {
    throw DatabaseError(QStringLiteral("Помилка бази даних: %1").arg(what));
}

}  // namespace

QString databaseErrorText(const QSqlQuery& query) {
    return errorText(query.lastError());
}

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

Database::Database(const QString& filePath, Mode mode) : Database(filePath, mode, {}) {}

Database::Database(const QString& filePath, const std::function<void(const Database&)>& check)
    : Database(filePath, Mode::OpenExisting, check) {}

Database::Database(const QString& filePath, Mode mode,
                   const std::function<void(const Database&)>& check)
    : connectionName_(nextConnectionName()), filePath_(filePath) {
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
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    try {
        checkSharedEngine(db.driver());
    } catch (...) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        throw;
    }
    db.setDatabaseName(filePath);
    if (mode == Mode::ReadOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        const QString text = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        fail(text);
    }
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
        throw;
    }
    removeMade.dismiss();
}

// Statements kept prepared, looked up by their text. Few texts run in bulk, so a short
// list is searched; a statement is taken out while it runs, so that a read inside
// another read of the same text prepares its own.
struct Database::KeptStatements {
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

void Database::finalizeKeptStatements() const {
    kept_.reset();
}

Database::~Database() {
    // The engine does not close a connection that still has statements.
    finalizeKeptStatements();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

QSqlDatabase Database::handle() const {
    return QSqlDatabase::database(connectionName_, false);
}

QSqlQuery Database::prepare(const QString& sql) const {
    QSqlQuery query(handle());
    query.setForwardOnly(true);
    if (!query.prepare(sql)) fail(errorText(query.lastError()));
    return query;
}

void Database::run(QSqlQuery& query, std::initializer_list<Binding> bindings) {
    for (const auto& [name, value] : bindings) query.bindValue(name, value);
    if (!query.exec()) fail(errorText(query.lastError()));
}

QSqlQuery Database::exec(const QString& sql, std::initializer_list<Binding> bindings) const {
    QSqlQuery query = prepare(sql);
    run(query, bindings);
    return query;
}

QSqlQuery Database::exec(const QString& sql, const std::vector<Binding>& bindings) const {
    QSqlQuery query = prepare(sql);
    for (const auto& [name, value] : bindings) query.bindValue(name, value);
    if (!query.exec()) fail(errorText(query.lastError()));
    return query;
}

void Database::transaction(const std::function<void()>& work, Begin begin) const {
    if (begin == Begin::Immediate) {
        // The write lock is taken at once and held to the end: no other connection's
        // write comes in between this transaction's reads and its writes.
        exec(QStringLiteral("begin immediate"));
        try {
            work();
            exec(QStringLiteral("commit"));
        } catch (...) {
            try {
                exec(QStringLiteral("rollback"));
            } catch (const DatabaseError&) {
                // A failed commit may have rolled back already.
            }
            throw;
        }
        return;
    }
    QSqlDatabase db = handle();
    if (!db.transaction()) fail(errorText(db.lastError()));
    try {
        work();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString text = errorText(db.lastError());
        db.rollback();
        fail(text);
    }
}

namespace {

sqlite3* engineConnection(const Database& db);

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

void Database::copyTo(const QString& path) const {
    sqlite3* connection = engineConnection(*this);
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

void Database::snapshotInto(const QString& newFile, const std::function<void()>& tick) const {
    sqlite3* connection = engineConnection(*this);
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

void Database::withTimeLimit(int seconds, const std::function<void()>& work) const {
    sqlite3* connection = engineConnection(*this);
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

bool Database::hasTable(const QString& name) const {
    QSqlQuery query = exec(QStringLiteral("select 1 from sqlite_master where type = 'table' "
                                          "and name = :name collate nocase"),
                           {{QStringLiteral(":name"), name}});
    return query.next();
}

bool RowReader::isNull(int column) const {
    return sqlite3_column_type(static_cast<sqlite3_stmt*>(statement_), column) == SQLITE_NULL;
}

qint64 RowReader::integer(int column) const {
    return sqlite3_column_int64(static_cast<sqlite3_stmt*>(statement_), column);
}

double RowReader::real(int column) const {
    return sqlite3_column_double(static_cast<sqlite3_stmt*>(statement_), column);
}

QByteArray RowReader::utf8(int column) const {
    return utf8View(column).toByteArray();
}

QByteArrayView RowReader::utf8View(int column) const {
    auto* statement = static_cast<sqlite3_stmt*>(statement_);
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!chars) return {};
    return QByteArrayView(chars, sqlite3_column_bytes(statement, column));
}

QString RowReader::text(int column) const {
    // The file keeps text as UTF-8: read as it is stored (the engine's own conversion to
    // UTF-16 is far slower than Qt's).
    auto* statement = static_cast<sqlite3_stmt*>(statement_);
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!chars) return {};
    return QString::fromUtf8(chars, sqlite3_column_bytes(statement, column));
}

namespace {

sqlite3* engineConnection(const Database& db) {
    const QVariant handle = db.handle().driver()->handle();
    sqlite3* connection = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                              ? *static_cast<sqlite3* const*>(handle.data())
                              : nullptr;
    if (!connection) fail(QStringLiteral("немає з'єднання з базою даних"));
    return connection;
}

}  // namespace

FastStatement::FastStatement(const Database& db, const QString& sql) {
    sqlite3* connection = engineConnection(db);
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(connection, text.constData(), int(text.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(connection)));
    connection_ = connection;
    statement_ = statement;
    reader_ = RowReader(statement);
}

FastStatement::~FastStatement() {
    sqlite3_finalize(static_cast<sqlite3_stmt*>(statement_));
}

void FastStatement::finish() {
    sqlite3_reset(static_cast<sqlite3_stmt*>(statement_));
}

bool FastStatement::first(std::initializer_list<qint64> values) {
    auto* statement = static_cast<sqlite3_stmt*>(statement_);
    sqlite3_reset(statement);
    int index = 1;
    for (const qint64 value : values) {
        if (sqlite3_bind_int64(statement, index++, value) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(static_cast<sqlite3*>(connection_))));
    }
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(static_cast<sqlite3*>(connection_))));
    return false;
}

void FastStatement::execute(std::initializer_list<SqlValue> values) {
    auto* statement = static_cast<sqlite3_stmt*>(statement_);
    auto* connection = static_cast<sqlite3*>(connection_);
    sqlite3_reset(statement);
    int index = 1;
    for (const SqlValue& value : values) {
        const int rc = value.isReal ? sqlite3_bind_double(statement, index, value.real)
                                    : sqlite3_bind_int64(statement, index, value.integer);
        if (rc != SQLITE_OK) fail(withReason(rc, QString::fromUtf8(sqlite3_errmsg(connection))));
        ++index;
    }
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        const QString text = withReason(sqlite3_extended_errcode(connection),
                                        QString::fromUtf8(sqlite3_errmsg(connection)));
        sqlite3_reset(statement);
        fail(text);
    }
    sqlite3_reset(statement);
}

// A statement of a bulk read taken from the connection's kept statements (or prepared),
// bound, and put back, reset, however the read ends.
class KeptStatement {
  public:
    KeptStatement(const Database& db, const QString& sql, const std::vector<Binding>& bindings)
        : db_(db), sql_(sql), connection_(engineConnection(db)) {
        if (!db.kept_) db.kept_ = std::make_unique<Database::KeptStatements>();
        statement_ = db.kept_->take(sql);
        if (!statement_) {
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v3(connection_, text.constData(), int(text.size()),
                                   SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK)
                fail(QString::fromUtf8(sqlite3_errmsg(connection_)));
        }
        try {
            for (const auto& [name, value] : bindings) {
                const int index =
                    sqlite3_bind_parameter_index(statement_, name.toUtf8().constData());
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
    const Database& db_;
    const QString& sql_;
    sqlite3* connection_;
    sqlite3_stmt* statement_ = nullptr;
};

void forEachRow(const Database& db, const QString& sql, const std::vector<Binding>& bindings,
                const std::function<void(const RowReader&)>& row) {
    const KeptStatement kept(db, sql, bindings);
    const RowReader reader(kept.statement());
    int rc;
    while ((rc = sqlite3_step(kept.statement())) == SQLITE_ROW) row(reader);
    if (rc != SQLITE_DONE) fail(QString::fromUtf8(sqlite3_errmsg(kept.connection())));
}

qint64 ScannedRow::integer(int column) const {
    return sqlite3_value_int64(static_cast<sqlite3_value*>(values_[column]));
}

std::optional<double> ScannedRow::optionalReal(int column) const {
    auto* value = static_cast<sqlite3_value*>(values_[column]);
    if (sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
    return sqlite3_value_double(value);
}

namespace {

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
        (*receiver->row)(ScannedRow(reinterpret_cast<void**>(values + 1)));
    } catch (...) {
        receiver->failure = std::current_exception();
        sqlite3_result_error(context, "stopped", -1);
        return;
    }
    sqlite3_result_int(context, 1);
}

}  // namespace

void forEachScannedRow(const Database& db, const QString& columns, const QString& rest,
                       const std::vector<Binding>& bindings,
                       const std::function<void(const ScannedRow&)>& row) {
    sqlite3* connection = engineConnection(db);
    if (!db.kept_) db.kept_ = std::make_unique<Database::KeptStatements>();
    if (!db.kept_->scanFunction) {
        if (sqlite3_create_function_v2(connection, kScanFunction, -1,
                                       SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, scannedRow,
                                       nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(connection)));
        db.kept_->scanFunction = true;
    }
    const QString sql = QStringLiteral("select count(%1(:zelvan_receiver, %2)) %3")
                            .arg(QLatin1StringView(kScanFunction), columns, rest);
    const KeptStatement kept(db, sql, bindings);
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
