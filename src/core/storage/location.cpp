#include "core/storage/location.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "core/base/error.h"
#include "core/os/files.h"
#include "core/storage/postgres_database.h"
#include "core/storage/sqlite_database.h"

namespace zelvan {

DatabaseLocation DatabaseLocation::onServer(QString uri, QString folder, QString workstation) {
    DatabaseLocation location(std::move(folder));
    location.server_ = std::move(uri);
    location.workstation_ = std::move(workstation);
    return location;
}

DatabaseLocation DatabaseLocation::fromText(const QString& text) {
    if (isServerUri(text)) return onServer(text.trimmed(), QString());
    return DatabaseLocation(text);
}

QString DatabaseLocation::shown() const {
    return isServer() ? shownServerUri(server_) : QDir::toNativeSeparators(folder_);
}

namespace {

// The database file of a folder the program may read and write; throws with what stands
// in the way.
QString databaseFileOf(const DatabaseLocation& location) {
    if (location.isEmpty()) throw DatabaseError(QStringLiteral("Папку з БД не вказано."));
    const QString& dir = location.folder();
    const QString shownDir = location.shown();
    struct stat status {};
    const bool reached = ::stat(QFile::encodeName(dir).constData(), &status) == 0;
    const QString noRights =
        QStringLiteral("Немає прав доступу до папки з БД \"%1\": її не можна прочитати.")
            .arg(shownDir);
    if (!reached && errno == EACCES) throw DatabaseError(noRights);
    const QFileInfo folder(dir);
    if (!reached || !folder.isDir())
        throw DatabaseError(QStringLiteral("Папки з БД \"%1\" не існує.").arg(shownDir));
    if (!folder.isReadable() || !folder.isExecutable()) throw DatabaseError(noRights);
    if (!fileExistsIgnoringCase(dir, kDatabaseFileName))
        throw DatabaseError(QStringLiteral("У папці \"%1\" немає файлу бази даних %2.")
                                .arg(shownDir, kDatabaseFileName));
    const QString path = findFileIgnoringCase(dir, kDatabaseFileName);
    const QFileInfo file(path);
    if (!file.isReadable() || !file.isWritable())
        throw DatabaseError(QStringLiteral("Немає прав на читання й запис файлу бази даних \"%1\".")
                                .arg(QDir::toNativeSeparators(path)));
    return path;
}

}  // namespace

std::unique_ptr<Database> openDatabase(const DatabaseLocation& location,
                                       const std::function<void(const Database&)>& check) {
    if (location.isServer()) {
        // A server's schema is checked in a transaction of its own, nothing written yet.
        auto db = std::make_unique<PostgresDatabase>(location.server(), location.workstation());
        if (check) check(*db);
        return db;
    }
    const QString path = databaseFileOf(location);
    if (!check) return std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::OpenExisting);
    return std::make_unique<SqliteDatabase>(path,
                                            [&](const SqliteDatabase& opened) { check(opened); });
}

std::unique_ptr<Database> createDatabase(const DatabaseLocation& location) {
    // A server's database is made by its administrator; the program makes its tables.
    if (location.isServer())
        return std::make_unique<PostgresDatabase>(location.server(), location.workstation());
    return std::make_unique<SqliteDatabase>(QDir(location.folder()).filePath(kDatabaseFileName),
                                            SqliteDatabase::Mode::Create);
}

QString databaseEngineVersion() {
    return sqliteVersion();
}

}  // namespace zelvan
