#include "core/storage/location.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "core/base/error.h"
#include "core/os/files.h"
#include "core/storage/sqlite_database.h"

namespace zelvan {

QString DatabaseLocation::shown() const {
    return QDir::toNativeSeparators(folder_);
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
    const QString path = databaseFileOf(location);
    if (!check) return std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::OpenExisting);
    return std::make_unique<SqliteDatabase>(path,
                                            [&](const SqliteDatabase& opened) { check(opened); });
}

std::unique_ptr<Database> createDatabase(const DatabaseLocation& location) {
    return std::make_unique<SqliteDatabase>(QDir(location.folder()).filePath(kDatabaseFileName),
                                            SqliteDatabase::Mode::Create);
}

QString databaseEngineVersion() {
    return sqliteVersion();
}

}  // namespace zelvan
