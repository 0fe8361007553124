#include "core/storage/postgres_database.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/base/error.h"
#include "core/storage/pq_library.h"
#include "core/storage/sqlite_database.h"

namespace zelvan {

namespace {

// The oldest server the program's statements are written for.
constexpr int kOldestServer = 120000;

// The program's advisory locks, in the two-number form: the first number is the program's
// own ("ZELV"), the second says what the lock is of.
//  - kWrites: every transaction holds it shared; a step that changes what every
//    workstation works on holds it exclusive, so that it waits for the writes under way
//    and the writes to come wait for it.
//  - kConnected: every connection of the program holds it shared for its whole life: the
//    server's lock list then names the program's connections, and no others (an
//    administrator's psql).
// A transaction that names what it writes (one form's values) also holds the lock of
// (kNamedClass, the name's hash), exclusive.
constexpr int kLockClass = 0x5A454C56;
constexpr int kNamedClass = kLockClass + 1;
constexpr int kWrites = 1;
constexpr int kConnected = 2;

// The server's processes serving this program's own connections: a step refused while
// other workstations are connected does not count the program's own second connection
// (the one an exchange runs on beside the window's).
QMutex ownBackendsMutex;
QSet<int> ownBackends;

void setOwnBackend(int old, int now) {
    const QMutexLocker lock(&ownBackendsMutex);
    if (old) ownBackends.remove(old);
    if (now) ownBackends.insert(now);
}

bool isOwnBackend(int backend) {
    const QMutexLocker lock(&ownBackendsMutex);
    return ownBackends.contains(backend);
}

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
    rowByRow_ = false;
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
        const QString why = Database::errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DatabaseError(
            QStringLiteral("Сервер бази даних \"%1\" недоступний: %2").arg(shown_, why));
    }
    connectionName_ = name;
    setUpSession();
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

PostgresDatabase::~PostgresDatabase() {
    setOwnBackend(backend_, 0);
}

void PostgresDatabase::setUpSession() const {
    // The server's notices (an index that is there already) are none of the user's business.
    exec(QStringLiteral("set client_min_messages = warning"));
    QSqlQuery backend = exec(QStringLiteral("select pg_backend_pid(), pg_advisory_lock_shared(%1, "
                                            "%2)::text")
                                 .arg(kLockClass)
                                 .arg(kConnected));
    const int now = backend.next() ? backend.value(0).toInt() : 0;
    setOwnBackend(backend_, now);
    backend_ = now;
}

QString PostgresDatabase::rightsText(const QString& why) const {
    return QStringLiteral(
               "користувач сервера бази даних \"%1\" не має права на цю дію (%2). Зміну "
               "періоду, оновлення структур форм і повернення звітності виконує адміністратор "
               "звітності (роль zelvan_admin)")
        .arg(shown_, why);
}

QString PostgresDatabase::errorText(const QSqlError& error) const {
    suspect_ = true;
    return explained(Database::errorText(error), error.nativeErrorCode());
}

QString PostgresDatabase::explained(const QString& text, const QString& code) const {
    // A connection the server closed (stopped, restarted, the network gone) is said as
    // such: the user waits for the server rather than looking for a fault in the data.
    // A statement that failed inside a transaction leaves the transaction unusable
    // (25P02) while the connection lives on.
    if (code == u"42501") return rightsText(text.trimmed());
    // The server's reasons the user can act on, in the program's words as a file's are.
    if (code == u"57014") return QStringLiteral("роботу перервано (%1)").arg(text.trimmed());
    if (code == u"53100")
        return QStringLiteral("на диску сервера бази даних немає вільного місця (%1)")
            .arg(text.trimmed());
    QSqlQuery probe(handle());
    if (probe.exec(QStringLiteral("select 1"))) return text;
    if (probe.lastError().nativeErrorCode() == u"25P02") return text;
    return QStringLiteral("зв'язок із сервером бази даних \"%1\" втрачено (%2)")
        .arg(shown_, text.trimmed());
}

void PostgresDatabase::ensureConnected() const {
    if (!suspect_) return;
    suspect_ = false;
    QSqlDatabase db = handle();
    {
        QSqlQuery probe(db);
        if (db.isOpen() && probe.exec(QStringLiteral("select 1"))) return;
    }
    // The server came back, or another took its place at the address: a new connection,
    // the statements prepared on the old one prepared again by their holders.
    db.close();
    if (!db.open()) {
        suspect_ = true;
        throw DatabaseError(QStringLiteral("Сервер бази даних \"%1\" недоступний: %2")
                                .arg(shown_, Database::errorText(db.lastError())));
    }
    ++generation_;
    setUpSession();
}

QString PostgresDatabase::shownLocation() const {
    return shown_;
}

QString PostgresDatabase::serverVersion() const {
    QSqlQuery version = exec(QStringLiteral("select current_setting('server_version')"));
    return version.next() ? version.value(0).toString() : QString();
}

namespace {

// Runs `lock` right after "begin"; a lock refused rolls the transaction back.
void beginWith(const PostgresDatabase& db, const std::function<void()>& lock) {
    db.exec(QStringLiteral("begin"));
    try {
        lock();
    } catch (...) {
        try {
            db.exec(QStringLiteral("rollback"));
        } catch (const ZelvanError&) {
            // A connection lost has nothing to roll back.
        }
        throw;
    }
}

}  // namespace

void PostgresDatabase::beginDeferred() const {
    beginWith(*this, [&] {
        exec(QStringLiteral("select pg_advisory_xact_lock_shared(%1, %2)::text")
                 .arg(kLockClass)
                 .arg(kWrites));
    });
}

void PostgresDatabase::beginReading() const {
    // Every statement of the transaction sees the state it began with (a server's usual
    // transaction sees each statement's own); nothing is written, so no lock is taken.
    exec(QStringLiteral("begin transaction isolation level repeatable read, read only"));
}

void PostgresDatabase::beginImmediate(const QString& lockName) const {
    // The lock of the thing named, in one round trip with the shared one of all writes.
    beginWith(*this, [&] {
        exec(QStringLiteral("select pg_advisory_xact_lock_shared(%1, %2)::text, "
                            "pg_advisory_xact_lock(%3, hashtext(:name))::text")
                 .arg(kLockClass)
                 .arg(kWrites)
                 .arg(kNamedClass),
             {{QStringLiteral(":name"), QStringLiteral("zelvan ") + lockName}});
    });
}

void PostgresDatabase::beginExclusive() const {
    beginWith(*this, [&] {
        // Only the administrators' role (or the database's owner) may: a user who enters
        // values may delete them too (a save is a delete and an insert), so the server's
        // rights on the tables cannot tell a period change from a save. A database made
        // without the roles (by db copy into a database of one's own) leaves it to its owner.
        QSqlQuery allowed = exec(QStringLiteral(
            "select case when exists (select 1 from pg_roles where rolname = 'zelvan_admin') "
            "then pg_has_role('zelvan_admin', 'member') or pg_has_role((select datdba from "
            "pg_database where datname = current_database()), 'member') or (select rolsuper "
            "from pg_roles where rolname = current_user) else true end"));
        if (allowed.next() && !allowed.value(0).toBool())
            failDatabase(rightsText(QStringLiteral("немає ролі zelvan_admin")));
        // The writes under way end first; a workstation that connects after the look below
        // waits with its writes until this step is over.
        exec(QStringLiteral("select pg_advisory_xact_lock(%1, %2)::text")
                 .arg(kLockClass)
                 .arg(kWrites));
        const QStringList others = otherWorkstations();
        if (!others.isEmpty())
            throw DatabaseError(
                QStringLiteral(
                    "З базою даних на сервері \"%1\" зараз працюють інші робочі місця: %2. "
                    "Зміну періоду, оновлення структур форм і повернення звітності можна "
                    "виконати, лише коли з базою працює одне робоче місце: закрийте програму на "
                    "інших і повторіть.")
                    .arg(shown_, others.join(QStringLiteral("; "))));
    });
}

QStringList PostgresDatabase::otherWorkstations() const {
    // The lock list and the users' names are open to every user of the server; the
    // connection's application_name holds the workstation's identifier.
    QSqlQuery holders = exec(
        QStringLiteral(
            "select l.pid, coalesce(a.application_name, ''), coalesce(a.usename::text, '') "
            "from pg_locks l left join pg_stat_activity a on a.pid = l.pid "
            "where l.locktype = 'advisory' and l.granted and l.classid = %1 and l.objid = %2 "
            "and l.objsubid = 2 and l.pid <> pg_backend_pid() and l.database = "
            "(select oid from pg_database where datname = current_database()) order by 2, 3, 1")
            .arg(kLockClass)
            .arg(kConnected));
    QStringList others;
    while (holders.next()) {
        if (isOwnBackend(holders.value(0).toInt())) continue;
        const QString application = holders.value(1).toString();
        const QString user = holders.value(2).toString();
        QString shown = application.startsWith(QStringLiteral("zelvan-"))
                            ? QStringLiteral("робоче місце %1").arg(application.mid(7))
                            : QStringLiteral("робоче місце без ідентифікатора");
        if (!user.isEmpty()) shown += QStringLiteral(" (користувач %1)").arg(user);
        others << shown;
    }
    return others;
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
    ServerStatement(const Database& db, const QString& sql) : db_(db), query_(db.prepare(sql)) {}
    bool first(std::initializer_list<qint64> values) override {
        int index = 0;
        for (const qint64 value : values) query_.bindValue(index++, value);
        run();
        return query_.next();
    }
    void execute(const SqlValue* values, size_t count) override {
        for (size_t i = 0; i < count; ++i) {
            const SqlValue& value = values[i];
            QVariant bound;
            switch (value.kind) {
                case SqlValue::Kind::Integer:
                    bound = value.integer;
                    break;
                case SqlValue::Kind::Real:
                    bound = value.real;
                    break;
                case SqlValue::Kind::Text:
                    bound = QString::fromUtf8(value.text);
                    break;
                case SqlValue::Kind::None:
                    break;
            }
            query_.bindValue(int(i), bound);
        }
        run();
    }
    const RowReader& row() const override { return reader_; }
    void finish() override { query_.finish(); }

  private:
    // Through the connection: a failure is said as it says it (a server gone, a right
    // missing).
    void run() { db_.run(query_); }
    const Database& db_;
    QSqlQuery query_;
    QueryRowReader reader_{query_};
};

}  // namespace

std::unique_ptr<FastStatement> PostgresDatabase::prepareFast(const QString& sql) const {
    return std::make_unique<ServerStatement>(*this, sql);
}

namespace {

void appendCopyReal(QByteArray& line, double number);
void appendCopyInteger(QByteArray& line, qint64 number);
void appendCopyText(QByteArray& line, QByteArrayView text);
PGconn* connectionOf(const QSqlDatabase& db);

// A statement with :NAME placeholders spelled with the server's $1, $2, … (the same name,
// the same number), and the values in their numbers' order as the server reads them in
// text. Quoted texts and casts (::type) are left as they are.
struct NumberedStatement {
    QByteArray sql;
    std::vector<QByteArray> values;
    std::vector<bool> isNull;
};

QByteArray textOfValue(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? "1" : "0";
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return QByteArray::number(value.toLongLong());
        case QMetaType::Double: {
            QByteArray text;
            appendCopyReal(text, value.toDouble());
            return text;
        }
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate).toUtf8();
        case QMetaType::QDateTime:
            return value.toDateTime().toString(Qt::ISODate).toUtf8();
        case QMetaType::QByteArray:
            return value.toByteArray();
        default:
            return value.toString().toUtf8();
    }
}

std::optional<NumberedStatement> numbered(const QString& sql,
                                          const std::vector<Binding>& bindings) {
    NumberedStatement out;
    QHash<QString, int> numbers;
    const qsizetype n = sql.size();
    QString text;
    text.reserve(n + 16);
    QChar quote;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            text += c;
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            text += c;
            continue;
        }
        const bool startsName = c == u':' && i + 1 < n &&
                                (sql[i + 1].isLetter() || sql[i + 1] == u'_') &&
                                (i == 0 || sql[i - 1] != u':');
        if (!startsName) {
            if (c == u'?' || c == u'$') return std::nullopt;  // not of this form
            text += c;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && (sql[end].isLetterOrNumber() || sql[end] == u'_')) ++end;
        const QString name = sql.mid(i, end - i);
        auto found = numbers.find(name);
        if (found == numbers.end()) {
            const auto bound = std::find_if(bindings.begin(), bindings.end(),
                                            [&](const Binding& b) { return b.first == name; });
            if (bound == bindings.end()) return std::nullopt;
            found = numbers.insert(name, int(out.values.size()) + 1);
            out.isNull.push_back(bound->second.isNull());
            out.values.push_back(bound->second.isNull() ? QByteArray()
                                                        : textOfValue(bound->second));
        }
        text += u'$' + QString::number(*found);
        i = end - 1;
    }
    out.sql = text.toUtf8();
    return out;
}

// A number the server wrote as text, read without the C library's locale: a whole one
// as it is, any other (a fraction, Infinity, NaN) as Qt would read it.
double realOfText(QByteArrayView text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return value;
    return QByteArray(text.data(), text.size()).toDouble();
}

// A real as an integer: its whole part; one out of reach of an integer (infinite, not a
// number, too large) is none the caller can take, and reads as 0 rather than undefined.
qint64 integerOfReal(double value) {
    constexpr double kLimit = 9223372036854775807.0;
    return std::isfinite(value) && std::abs(value) < kLimit ? qint64(value) : 0;
}

qint64 integerOfText(QByteArrayView text) {
    qint64 value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc())
        return value;
    return integerOfReal(realOfText(text));  // a number the server wrote with a fraction
}

// A row of a result that came whole from libpq, read in its text form.
class ResultRowReader final : public RowReader {
  public:
    ResultRowReader(const PqLibrary& pq, const PGresult* result) : pq_(pq), result_(result) {}
    void at(int row) { row_ = row; }
    bool isNull(int column) const override { return pq_.PQgetisnull(result_, row_, column) != 0; }
    qint64 integer(int column) const override { return integerOfText(utf8View(column)); }
    double real(int column) const override { return realOfText(utf8View(column)); }
    QString text(int column) const override { return QString::fromUtf8(utf8View(column)); }
    QByteArrayView utf8View(int column) const override {
        return {pq_.PQgetvalue(result_, row_, column),
                qsizetype(pq_.PQgetlength(result_, row_, column))};
    }

  private:
    const PqLibrary& pq_;
    const PGresult* result_;
    int row_ = 0;
};

// A row of a result that came whole from libpq in the server's binary form: numbers as
// their bytes, with no text written by the server nor read here. Their text, when asked
// for, is made as the server would write it.
class BinaryRowReader final : public RowReader {
  public:
    // The types of the columns this reader knows; a result with another is read as text.
    static bool readsAll(const PqLibrary& pq, const PGresult* result) {
        for (int c = 0; c < pq.PQnfields(result); ++c) switch (pq.PQftype(result, c)) {
                case kBool:
                case kInt8:
                case kInt2:
                case kInt4:
                case kOid:
                case kFloat4:
                case kFloat8:
                case kText:
                case kVarchar:
                case kBpchar:
                case kName:
                case kChar:
                case kUnknown:
                case kNumeric:
                    break;
                default:
                    return false;
            }
        return true;
    }

    BinaryRowReader(const PqLibrary& pq, const PGresult* result)
        : pq_(pq), result_(result), scratch_(size_t(pq.PQnfields(result))) {
        for (int c = 0; c < pq.PQnfields(result); ++c) types_.push_back(pq.PQftype(result, c));
    }
    void at(int row) { row_ = row; }
    bool isNull(int column) const override { return pq_.PQgetisnull(result_, row_, column) != 0; }

    qint64 integer(int column) const override {
        const char* p = bytes(column);
        switch (types_[size_t(column)]) {
            case kBool:
            case kChar:
                return *p != 0;
            case kInt2:
                return qFromBigEndian<qint16>(p);
            case kInt4:
                return qFromBigEndian<qint32>(p);
            case kOid:
                return qFromBigEndian<quint32>(p);
            case kInt8:
                return qFromBigEndian<qint64>(p);
            case kFloat4:
            case kFloat8:
                return integerOfReal(real(column));
            default:
                break;
        }
        return integerOfText(utf8View(column));
    }

    double real(int column) const override {
        const char* p = bytes(column);
        switch (types_[size_t(column)]) {
            case kFloat8:
                return std::bit_cast<double>(qFromBigEndian<quint64>(p));
            case kFloat4:
                return double(std::bit_cast<float>(qFromBigEndian<quint32>(p)));
            case kBool:
            case kChar:
            case kInt2:
            case kInt4:
            case kOid:
            case kInt8:
                return double(integer(column));
            default:
                break;
        }
        return realOfText(utf8View(column));
    }

    QString text(int column) const override { return QString::fromUtf8(utf8View(column)); }

    QByteArrayView utf8View(int column) const override {
        const char* p = bytes(column);
        const qsizetype size = pq_.PQgetlength(result_, row_, column);
        QByteArray& made = scratch_[size_t(column)];
        switch (types_[size_t(column)]) {
            case kText:
            case kVarchar:
            case kBpchar:
            case kName:
            case kUnknown:
                return {p, size};
            case kBool:
                return *p ? "t" : "f";
            case kChar:
                return {p, size};
            case kFloat4:
            case kFloat8: {
                made.resize(0);
                const double value = real(column);
                if (std::isnan(value))
                    made = "NaN";
                else if (std::isinf(value))
                    made = value > 0 ? "Infinity" : "-Infinity";
                else {
                    char text[32];
                    made.append(text, std::to_chars(text, text + sizeof text, value).ptr - text);
                }
                return made;
            }
            case kNumeric:
                made = numericText(p);
                return made;
            default:
                break;
        }
        made.resize(0);
        char text[24];
        made.append(text, std::to_chars(text, text + sizeof text, integer(column)).ptr - text);
        return made;
    }

  private:
    enum : Oid {
        kBool = 16,
        kChar = 18,
        kName = 19,
        kInt8 = 20,
        kInt2 = 21,
        kInt4 = 23,
        kText = 25,
        kOid = 26,
        kFloat4 = 700,
        kFloat8 = 701,
        kUnknown = 705,
        kBpchar = 1042,
        kVarchar = 1043,
        kNumeric = 1700
    };

    const char* bytes(int column) const { return pq_.PQgetvalue(result_, row_, column); }

    // A numeric in its binary form (the number of base-10000 digits, the weight of the
    // first, the sign, the digits after the point, then the digits) as its decimal text.
    static QByteArray numericText(const char* p) {
        const int digits = qFromBigEndian<qint16>(p);
        const int weight = qFromBigEndian<qint16>(p + 2);
        const quint16 sign = qFromBigEndian<quint16>(p + 4);
        const int scale = qFromBigEndian<qint16>(p + 6);
        if (sign == 0xC000) return "NaN";
        if (sign == 0xD000) return "Infinity";
        if (sign == 0xF000) return "-Infinity";
        const auto digit = [&](int k) {
            return k >= 0 && k < digits ? int(qFromBigEndian<qint16>(p + 8 + 2 * qsizetype(k))) : 0;
        };
        QByteArray text;
        if (sign == 0x4000) text += '-';
        if (weight < 0) {
            text += '0';
        } else {
            text += QByteArray::number(digit(0));
            for (int k = 1; k <= weight; ++k)
                text += QByteArray::number(digit(k)).rightJustified(4, '0');
        }
        if (scale > 0) {
            QByteArray fraction;
            for (int k = weight + 1; fraction.size() < scale; ++k)
                fraction += QByteArray::number(digit(k)).rightJustified(4, '0');
            text += '.' + fraction.left(scale);
        }
        return text;
    }

    const PqLibrary& pq_;
    const PGresult* result_;
    std::vector<Oid> types_;
    mutable std::vector<QByteArray> scratch_;  // the texts made of numbers, one a column
    int row_ = 0;
};

}  // namespace

void PostgresDatabase::forEachRow(const QString& sql, const std::vector<Binding>& bindings,
                                  const std::function<void(const RowReader&)>& row) const {
    if (!inTransaction()) ensureConnected();
    // Straight through libpq: one round trip (Qt's driver prepares, runs and frees a
    // statement in three), the rows read from their text without a QVariant each.
    const std::optional<NumberedStatement> statement = numbered(sql, bindings);
    PGconn* connection = statement && bulkCopyAvailable() ? connectionOf(handle()) : nullptr;
    if (!connection) {
        QSqlQuery rows = exec(sql, bindings);
        const QueryRowReader reader(rows);
        while (rows.next()) row(reader);
        return;
    }
    const PqLibrary& pq = pqLibrary();
    std::vector<const char*> values;
    for (size_t i = 0; i < statement->values.size(); ++i)
        values.push_back(statement->isNull[i] ? nullptr : statement->values[i].constData());
    // A query's rows come in the server's binary form: numbers as their bytes, neither
    // written as text there nor read from text here. A result of a type not read so is
    // asked for again as text (a query only: asking again changes nothing).
    const bool query = sql.trimmed().startsWith(QStringLiteral("select"), Qt::CaseInsensitive);
    const auto run = [&](int format) {
        return pq.PQexecParams(connection, statement->sql.constData(), int(values.size()), nullptr,
                               values.data(), nullptr, nullptr, format);
    };
    PGresult* result = run(query ? 1 : 0);
    bool binary = query;
    if (binary && pq.PQresultStatus(result) == PGRES_TUPLES_OK &&
        !BinaryRowReader::readsAll(pq, result)) {
        pq.PQclear(result);
        result = run(0);
        binary = false;
    }
    const struct Clear {
        const PqLibrary& pq;
        PGresult* result;
        ~Clear() { pq.PQclear(result); }
    } clear{pq, result};
    const ExecStatusType status = pq.PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        suspect_ = true;
        const QByteArray why = result ? QByteArray(pq.PQresultErrorMessage(result))
                                      : QByteArray(pq.PQerrorMessage(connection));
        const char* code = result ? pq.PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        failDatabase(explained(QString::fromUtf8(why).trimmed(),
                               code ? QString::fromLatin1(code) : QString()));
    }
    const int rows = pq.PQntuples(result);
    const auto each = [&](auto& reader) {
        for (int i = 0; i < rows; ++i) {
            reader.at(i);
            row(reader);
        }
    };
    if (binary) {
        BinaryRowReader reader(pq, result);
        each(reader);
    } else {
        ResultRowReader reader(pq, result);
        each(reader);
    }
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

void PostgresDatabase::writeTablesInto(const QString& newFile, const std::function<void()>& tick,
                                       const std::optional<TableScope>& only) const {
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
                // Of the scoped table, the rows of its scope alone (the value bound).
                const bool scoped =
                    only && only->table.compare(shape.name, Qt::CaseInsensitive) == 0;
                QSqlQuery rows =
                    scoped ? exec(QStringLiteral("select %1 from %2 where %3 = :scope")
                                      .arg(shape.columns.join(QStringLiteral(", ")), shape.name,
                                           only->rows.column),
                                  {{QStringLiteral(":scope"), only->rows.value}})
                           : exec(QStringLiteral("select %1 from %2")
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

void PostgresDatabase::copyTo(const QString& path, const std::optional<TableScope>& only) const {
    writeTablesInto(path, {}, only);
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

namespace {

// A value as a row of COPY's text format takes it: \N for none, numbers that read back
// bit for bit, text with its backslash, tab and line ends escaped.
void appendCopyInteger(QByteArray& line, qint64 number) {
    char text[24];
    line.append(text, std::to_chars(text, text + sizeof text, number).ptr - text);
}

void appendCopyReal(QByteArray& line, double number) {
    if (std::isnan(number))
        line += "NaN";
    else if (std::isinf(number))
        line += number > 0 ? "Infinity" : "-Infinity";
    else {
        // The shortest text that reads back as the same double.
        char text[32];
        line.append(text, std::to_chars(text, text + sizeof text, number).ptr - text);
    }
}

void appendCopyText(QByteArray& line, QByteArrayView text) {
    for (const char c : text) {
        switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\0':
                break;  // a server's text holds no NUL
            default:
                line += c;
        }
    }
}

void appendCopyValue(QByteArray& line, const QVariant& value) {
    if (value.isNull()) {
        line += "\\N";
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            appendCopyInteger(line, value.toLongLong());
            return;
        case QMetaType::Double:
            appendCopyReal(line, value.toDouble());
            return;
        default:
            break;
    }
    appendCopyText(line, value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                 : value.toString().toUtf8());
}

// libpq's connection under Qt's driver; none when the driver keeps another kind.
PGconn* connectionOf(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type by libpq's structure ("pg_conn*").
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

}  // namespace

// One bulk copy into a table (COPY … FROM STDIN in its text form), the rows sent in
// chunks of about a megabyte: few calls, little memory. Ended by finish(); left unfinished
// (an exception on the way), it is ended with an error, so that the server takes none of
// it and the connection is free for the rollback.
class PostgresDatabase::CopyIn {
  public:
    CopyIn(const PostgresDatabase& db, PGconn* connection, const QString& table,
           const QStringList& columns, std::function<void()> tick)
        : db_(db), pq_(pqLibrary()), connection_(connection), tick_(std::move(tick)) {
        // The names are the program's own.
        const QByteArray start = QStringLiteral("copy %1 (%2) from stdin")
                                     .arg(table, columns.join(QStringLiteral(", ")))
                                     .toUtf8();
        PGresult* begun = pq_.PQexec(connection_, start.constData());
        const bool copying = pq_.PQresultStatus(begun) == PGRES_COPY_IN;
        const QByteArray why = pq_.PQresultErrorMessage(begun);
        pq_.PQclear(begun);
        if (!copying) fail(why.isEmpty() ? QByteArray(pq_.PQerrorMessage(connection_)) : why);
        open_ = true;
    }
    ~CopyIn() {
        if (!open_) return;
        pq_.PQputCopyEnd(connection_, "не завершено");
        while (PGresult* result = pq_.PQgetResult(connection_)) pq_.PQclear(result);
    }
    CopyIn(const CopyIn&) = delete;
    CopyIn& operator=(const CopyIn&) = delete;

    // The row being written: its values are appended, separated by tabs, then endRow().
    QByteArray& row() { return chunk_; }
    void endRow() {
        chunk_ += '\n';
        if (chunk_.size() >= (1 << 20)) send();
    }

    void finish() {
        send();
        open_ = false;
        QByteArray why;
        if (pq_.PQputCopyEnd(connection_, nullptr) != 1) why = pq_.PQerrorMessage(connection_);
        while (PGresult* result = pq_.PQgetResult(connection_)) {
            if (pq_.PQresultStatus(result) != PGRES_COMMAND_OK && why.isEmpty())
                why = pq_.PQresultErrorMessage(result);
            pq_.PQclear(result);
        }
        if (!why.isEmpty()) fail(why);
    }

  private:
    void send() {
        if (chunk_.isEmpty()) return;
        if (pq_.PQputCopyData(connection_, chunk_.constData(), int(chunk_.size())) != 1)
            fail(pq_.PQerrorMessage(connection_));
        chunk_.clear();
        if (tick_) tick_();
    }
    [[noreturn]] void fail(const QByteArray& why) const {
        db_.suspect_ = true;
        failDatabase(db_.explained(QString::fromUtf8(why).trimmed(), {}));
    }

    const PostgresDatabase& db_;
    const PqLibrary& pq_;
    PGconn* connection_;
    std::function<void()> tick_;
    QByteArray chunk_;
    bool open_ = false;
};

bool PostgresDatabase::bulkCopyAvailable() const {
    if (!connectionOf(handle())) return false;
    try {
        pqLibrary();
        return true;
    } catch (const ZelvanError&) {
        return false;
    }
}

std::unique_ptr<PostgresDatabase::CopyIn> PostgresDatabase::copyInto(
    const QString& table, const QStringList& columns, std::function<void()> tick) const {
    if (!inTransaction()) ensureConnected();
    // Without libpq the inserts do the same, slower.
    if (!bulkCopyAvailable()) return nullptr;
    PGconn* connection = connectionOf(handle());
    return std::make_unique<CopyIn>(*this, connection, table, columns, std::move(tick));
}

void PostgresDatabase::insertRows(const QString& table, const QStringList& columns, QSqlQuery& rows,
                                  const std::function<void()>& tick) const {
    // Rows read on this very connection come whole before the copy starts; from another,
    // row by row as they are copied.
    const std::unique_ptr<CopyIn> copy = copyInto(table, columns, tick);
    if (!copy) {
        Database::insertRows(table, columns, rows, tick);
        return;
    }
    const int width = int(columns.size());
    while (rows.next()) {
        for (int c = 0; c < width; ++c) {
            if (c) copy->row() += '\t';
            appendCopyValue(copy->row(), rows.value(c));
        }
        copy->endRow();
    }
    copy->finish();
}

namespace {

// Rows written by a bulk copy.
class CopyWriter final : public RowWriter {
  public:
    explicit CopyWriter(std::unique_ptr<PostgresDatabase::CopyIn> copy) : copy_(std::move(copy)) {}
    void add(const SqlValue* values, size_t count) override {
        QByteArray& row = copy_->row();
        for (size_t i = 0; i < count; ++i) {
            if (i) row += '\t';
            switch (values[i].kind) {
                case SqlValue::Kind::Integer:
                    appendCopyInteger(row, values[i].integer);
                    break;
                case SqlValue::Kind::Real:
                    appendCopyReal(row, values[i].real);
                    break;
                case SqlValue::Kind::Text:
                    appendCopyText(row, values[i].text);
                    break;
                case SqlValue::Kind::None:
                    row += "\\N";
                    break;
            }
        }
        copy_->endRow();
    }
    void finish() override { copy_->finish(); }

  private:
    std::unique_ptr<PostgresDatabase::CopyIn> copy_;
};

}  // namespace

std::unique_ptr<RowWriter> PostgresDatabase::writeRows(const QString& table,
                                                       const QStringList& columns) const {
    std::unique_ptr<CopyIn> copy = copyInto(table, columns, {});
    if (!copy) return Database::writeRows(table, columns);
    return std::make_unique<CopyWriter>(std::move(copy));
}

void PostgresDatabase::replaceRowsFrom(const QString& source,
                                       const std::vector<ReplacedRows>& tables,
                                       const RowReplacement& how) const {
    // The file is only read (it was checked before: our tables, plain, intact); its rows go
    // into our schema as any other rows do.
    const SqliteDatabase file(source, SqliteDatabase::Mode::ReadOnly);
    withTimeLimit(how.seconds, [&] {
        Transaction transaction(*this, Begin::Exclusive);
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
