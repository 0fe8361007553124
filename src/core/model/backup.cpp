#include "core/model/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "core/base/error.h"
#include "core/os/files.h"
#include "core/storage/database.h"

namespace zelvan {

QString backupFolder(const DatabaseLocation& database) {
    return QDir(database.folder()).filePath(QStringLiteral("backup"));
}

namespace {

// Removes the program's backups in the folder that the rule does not keep (its own names
// only, in the order of their time and then their suffix): those beyond the newest
// `keep.count`, and those written more than `keep.days` days before `now`. A backup that
// cannot be removed is left; the next backup tries again. The one just written stays,
// whatever its time says (a clock set back).
void removeOldBackups(const QString& folder, const BackupKeep& keep, const QString& newest,
                      const QDateTime& now) {
    static const QRegularExpression name(QStringLiteral(
        "^zelvan-(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)(?:-(\\d{1,6}))?\\.sqlite$"));
    struct Backup {
        QString time;
        int suffix;
        QString file;
    };
    std::vector<Backup> backups;
    for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = name.match(file);
        if (match.hasMatch())
            backups.push_back({match.captured(1),
                               match.captured(2).isEmpty() ? 1 : match.captured(2).toInt(), file});
    }
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        return a.time != b.time ? a.time < b.time : a.suffix < b.suffix;
    });
    // The oldest time kept, in the names' own form, which sorts as the times do; none when
    // the rule reaches back before any date the names can hold.
    const QDateTime cut = keep.days > 0 && keep.days <= BackupKeep::kMaxDays
                              ? now.addDays(-qint64(keep.days))
                              : QDateTime();
    const QString since = cut.isValid() && cut.date().year() >= 1000
                              ? cut.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
                              : QString();
    for (size_t i = 0; i < backups.size(); ++i) {
        const bool beyondCount = i + size_t(keep.count) < backups.size();
        const bool tooOld = !since.isEmpty() && backups[i].time < since;
        if ((beyondCount || tooOld) && backups[i].file != QFileInfo(newest).fileName())
            QFile::remove(QDir(folder).filePath(backups[i].file));
    }
}

}  // namespace

std::optional<BackupKeep> BackupKeep::parse(const QString& text) {
    if (text.trimmed().isEmpty()) return BackupKeep{};
    const QStringList parts = text.split(u',');
    if (parts.size() > 2) return std::nullopt;
    bool countOk = false;
    BackupKeep keep;
    keep.count = parts[0].trimmed().toInt(&countOk);
    if (!countOk || keep.count < 1) return std::nullopt;
    if (parts.size() == 2) {
        bool daysOk = false;
        keep.days = parts[1].trimmed().toInt(&daysOk);
        if (!daysOk || keep.days < 0 || keep.days > BackupKeep::kMaxDays) return std::nullopt;
    }
    return keep;
}

QString writeBackup(const Database& db, const DatabaseLocation& database, const QDateTime& now,
                    const BackupKeep& keep, std::optional<qint64> valuesOf) {
    std::optional<TableScope> only;
    if (valuesOf)
        only = TableScope{QStringLiteral("ZNACHENIE"),
                          RowScope{.column = QStringLiteral("KOD_OBJ"), .value = *valuesOf}};
    const QString folder = backupFolder(database);
    if (!makePrivateFolder(folder)) {
        throw BackupError(
            QStringLiteral("Не вдалося створити папку резервних копій \"%1\"; дані не змінено.")
                .arg(QDir::toNativeSeparators(folder)));
    }
    const QString stem =
        QStringLiteral("zelvan-%1").arg(now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    QString path;
    for (int n = 1;; ++n) {
        path = QDir(folder).filePath(n == 1 ? stem + QStringLiteral(".sqlite")
                                            : QStringLiteral("%1-%2.sqlite").arg(stem).arg(n));
        if (QFileInfo::exists(path)) continue;
        try {
            // A backup holds all the data: readable by its owner only, and never written
            // over an earlier one. A name another run took meanwhile passes to the next.
            writeAtomically(path, [&](const QString& partial) { db.copyTo(partial, only); },
                            {.permissions = kPrivateFile, .keepExisting = true});
            break;
        } catch (const ZelvanError& error) {
            if (QFileInfo::exists(path) && n < 1000) continue;
            throw BackupError(
                QStringLiteral(
                    "Не вдалося записати резервну копію бази даних \"%1\"; дані не змінено.\n%2")
                    .arg(QDir::toNativeSeparators(path), error.message()));
        }
    }
    removeOldBackups(folder, keep, path, now);
    return path;
}

}  // namespace zelvan
