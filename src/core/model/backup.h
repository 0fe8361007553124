#pragma once

#include <QDateTime>
#include <QString>

namespace zelvan {

class Database;

// Before an operation replaces or deletes many values, a copy of the whole database
// goes into the folder "backup" of the database folder, named by the date and time.
// Returns the copy's path; throws ZelvanError when it cannot be written, so that the
// operation does not go on without it. Of the backups the folder then holds, the
// kBackupsKept newest stay and older ones are removed, oldest first; nothing else in the
// folder is touched.
QString writeBackup(const Database& db, const QString& dbDir, const QDateTime& now);

inline constexpr int kBackupsKept = 20;

// The folder of the backups in a database folder.
QString backupFolder(const QString& dbDir);

}  // namespace zelvan
