#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/base/clock_and_locale.h"
#include "core/base/error.h"
#include "core/exchange/exchange_error.h"
#include "core/exchange/update_manifest.h"
#include "core/model/backup.h"
#include "core/storage/location.h"

namespace zelvan {

class TDM;

// The two folders of a medium: the department's update lies in "Out_Zelvan_Files", the
// data set of an export or return in "In_Zelvan_Files", both under "LZelvan_Data" at
// the medium's root.
enum class MediumUse { Update, ExportOrReturn };
QString mediumFolder(const QString& root, MediumUse use);

// Where the exchange commands find and put things.
struct ExchangePlaces {
    DatabaseLocation database;  // the database and the folder of what goes with it
    QString ftpDirectory;       // the folder of the configuration copy that travels with a data set
    QString programDir;         // "Dir": where the instruction document is installed
    QString configPath;         // the configuration file the update writes its four keys into
    QString updatePubKey;   // the department's public key: updates are applied only signed by it
    QString signKey;        // the organisation's private key: what is handed over is signed with it
    BackupKeep backupKeep;  // which backups stay after a new one
};

// The places and keys of the settings in use, with the database folder open now.
struct AppSettings;
ExchangePlaces placesFor(const DatabaseLocation& database, const AppSettings& settings,
                         const QString& configPath);

// What a command did besides its main work: the files it could not copy (each "name:
// reason"), the backup it wrote first.
struct ExchangeOutcome {
    QStringList failedFiles;
    QString backupPath;
    bool cardKept = false;  // the update kept the user's organisation card
};

// The text that lists the files that could not be copied, after the given first line.
QString failedFilesMessage(const QString& firstLine, const QStringList& failedFiles);

// Export: writes the data set for the department into the medium folder: "Znachenie.DB"
// and "SORG.DB" (stand-alone databases holding that one table each), and
// "AllDataFiles" with a consistent snapshot of the database, the report and form
// templates and documents, and the configuration copy from `ftpDirectory`. `medium` is
// a medium folder (mediumFolder): its root must exist, the folders below it are made.
// Throws ExchangeError when the medium is not there or cannot be written at all; files
// that fail are listed.
ExchangeOutcome exportDataSet(TDM& dm, const ExchangePlaces& places, const QString& medium,
                              const std::function<void()>& tick = {});

// Return: brings back the database of a data set on the medium (after a backup of the
// current one), its templates and documents, and the configuration copy. Throws
// ExchangeError, with nothing changed, when the medium lacks the data set or it is not a
// database of this program.
ExchangeOutcome returnDataSet(TDM& dm, const ExchangePlaces& places, const QString& medium,
                              const QDateTime& now, const std::function<void()>& tick = {});

// The department's update archive in the folder: the first, in name order, whose name
// ends with ".rar", ".zip" or ".7z" in any letter case.
std::optional<QString> findUpdateArchive(const QString& folder);

// Structure update: the archive is copied into the database folder and unpacked into a
// staging folder there; only when that is complete and its database is one of this
// program are the archive's tables put in place of ours in one transaction (after a
// backup), keeping the user's organisation card when the archive's card is for the same
// organisation and state; the other files go into the database folder, the instruction
// document also into `programDir`, and the configuration file gets the new codes and
// period. The archive's manifest (update_manifest.h), required when the department's key
// is set, must name the user's organisation (or any) and the period of the archive's
// database; an archive older than the database's period, or than the update of this
// period applied last, throws OlderArchiveError unless `consent` allows it. Throws
// ExchangeError (or ArchiveError) with nothing changed.
ExchangeOutcome applyStructureUpdate(TDM& dm, const ExchangePlaces& places, const QString& medium,
                                     const QDateTime& now, const UserLocale& locale,
                                     const std::function<void()>& tick = {},
                                     const OlderArchiveConsent& consent = {});

// The same for an archive already at hand (an answer received by FTP): copied into the
// database folder, unpacked, checked and applied as above.
ExchangeOutcome applyUpdateArchive(TDM& dm, const ExchangePlaces& places,
                                   const QString& archivePath, const QDateTime& now,
                                   const UserLocale& locale, const std::function<void()>& tick = {},
                                   const OlderArchiveConsent& consent = {});

// A stand-alone database file holding the table of stored values and nothing else.
void writeValuesDatabase(TDM& dm, const QString& path);

}  // namespace zelvan
