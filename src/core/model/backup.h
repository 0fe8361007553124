#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "core/base/error.h"
#include "core/storage/location.h"

namespace zelvan {

class Database;

// A backup that could not be written; the message names it and says nothing was changed.
class BackupError : public ZelvanError {
  public:
    using ZelvanError::ZelvanError;
};

// Which backups stay once a new one is written: the `count` newest, and of them only
// those written in the last `days` days (0: at any time). The newest always stays.
struct BackupKeep {
    // The most days a rule may name: a hundred years.
    static constexpr int kMaxDays = 36500;

    int count = 20;
    int days = 30;

    // The setting's text: "COUNT" or "COUNT,DAYS" (blanks allowed); the default for an
    // empty text. Nothing for a text that is neither, a count below 1, or days beyond
    // kMaxDays.
    static std::optional<BackupKeep> parse(const QString& text);
    // The rule of a setting, the default when the setting is not one.
    static BackupKeep of(const QString& text) { return parse(text).value_or(BackupKeep{}); }
    bool operator==(const BackupKeep&) const = default;
};

// Before an operation replaces or deletes many values, a copy of the whole database
// goes into the folder "backup" of the database folder, named by the date and time.
// Returns the copy's path; throws BackupError when it cannot be written, so that the
// operation does not go on without it. Written inside an immediate transaction that has
// written nothing yet, it holds the state that transaction began from. Once the copy is complete,
// the backups the folder holds beyond the rule are removed, oldest first; nothing else in the
// folder is touched.
// With `valuesOf`, a server's backup holds that organisation's values alone (a server may
// hold several organisations; the backup goes to this workstation).
QString writeBackup(const Database& db, const DatabaseLocation& database, const QDateTime& now,
                    const BackupKeep& keep = {}, std::optional<qint64> valuesOf = std::nullopt);

// The folder of the backups in a database folder.
QString backupFolder(const DatabaseLocation& database);

}  // namespace zelvan
