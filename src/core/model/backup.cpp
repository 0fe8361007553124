#include "core/model/backup.h"

#include <QDir>
#include <QFileInfo>

#include "core/base/error.h"
#include "core/platform/database.h"
#include "core/platform/files.h"

namespace zelvan {

QString backupFolder(const QString& dbDir) { return QDir(dbDir).filePath(QStringLiteral("backup")); }

QString writeBackup(const Database& db, const QString& dbDir, const QDateTime& now) {
    const QString folder = backupFolder(dbDir);
    if (!makePrivateFolder(folder)) {
        throw ZelvanError(QStringLiteral("Не вдалося створити папку резервних копій \"%1\"; дані не змінено.")
                              .arg(QDir::toNativeSeparators(folder)));
    }
    const QString stem = QStringLiteral("zelvan-%1").arg(now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    QString path;
    for (int n = 1;; ++n) {
        path = QDir(folder).filePath(n == 1 ? stem + QStringLiteral(".sqlite") : QStringLiteral("%1-%2.sqlite").arg(stem).arg(n));
        if (QFileInfo::exists(path)) continue;
        try {
            // A backup holds all the data: readable by its owner only, and never written
            // over an earlier one. A name another run took meanwhile passes to the next.
            writeAtomically(path, [&](const QString& partial) { db.copyTo(partial); },
                            {.permissions = kPrivateFile, .keepExisting = true});
            break;
        } catch (const ZelvanError& error) {
            if (QFileInfo::exists(path) && n < 1000) continue;
            throw ZelvanError(QStringLiteral("Не вдалося записати резервну копію бази даних \"%1\"; дані не змінено.\n%2")
                                  .arg(QDir::toNativeSeparators(path), error.message()));
        }
    }
    return path;
}

}  // namespace zelvan
