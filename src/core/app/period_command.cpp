#include "core/app/period_command.h"

#include <QFile>
#include <QFileInfo>

#include "core/base/error.h"
#include "core/base/prompter.h"
#include "core/config/app_settings.h"
#include "core/config/config_file.h"
#include "core/model/backup.h"
#include "core/model/organisation_card.h"
#include "core/model/reporting_queries.h"
#include "core/model/stored_values.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

void changeLocalPeriod(TDM& dm, const QString& configPath, const QString& periodText,
                       const QDateTime& now) {
    // The new configuration is made whole first: a value it cannot hold changes nothing.
    const bool hadConfig = QFileInfo::exists(configPath);
    ConfigFile original;
    if (hadConfig) original = ConfigFile::load(configPath);
    ConfigFile file = original;
    for (const QString& name :
         {key::Dir, key::DB_Dir, key::WinRar_Dir, key::FTP_KOD_OBJ, key::FTP_KOD_STAN,
          key::FTP_KOD_DANPER, key::FTP_Directory, key::FTP_IP_Server}) {
        file.setValue(name, file.value(name));
    }
    file.setValue(key::LocPeriod, periodText);
    static_cast<void>(file.toBytes());  // throws for a value the file's code page cannot carry

    // The backup first, then the values, then the configuration, which is written last
    // inside the values' transaction: a failure at any step leaves all three as they were,
    // so that the old period's values never appear under the new one. The backup is written
    // under the transaction's write lock: a save elsewhere is in it or comes after.
    // The organisation of the card; without one every value goes, as no other is known.
    const std::optional<int> kodObj = readCard(dm).kodObj;
    bool written = false;
    try {
        dm.db().transaction(
            [&] {
                writeBackup(dm.db(), dm.location(), now,
                            BackupKeep::of(file.value(key::Backup_Keep)),
                            kodObj ? std::optional<qint64>(*kodObj) : std::nullopt);
                // The organisation's values: a database that holds others keeps theirs.
                deleteOrganisationValues(dm.db(), kodObj);
                file.save(configPath);
                written = true;
            },
            Database::Begin::Exclusive);
    } catch (const BackupError&) {
        throw;
    } catch (const ZelvanError& error) {
        // The commit itself failed after the configuration took the new period.
        if (written) {
            try {
                if (hadConfig)
                    original.save(configPath);
                else
                    QFile::remove(configPath);
            } catch (const ZelvanError&) {
            }
        }
        throw ZelvanError(QStringLiteral("Період звітності не змінено; дані не змінено.\n%1")
                              .arg(error.message()));
    }
}

bool changePeriod(Prompter& prompter, TDM& dm, const QString& configPath, const QString& periodText,
                  const QDateTime& now) {
    const TMsgDlgButtons yesNo{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    const bool confirmed =
        prompter.styledMessage(
            QStringLiteral("За зміною періоду звітності будуть знищені всі дані, введені раніше в "
                           "форми звітності! Продовжити?"),
            TMsgDlgType::mtWarning, yesNo, WarningStyleUkr) == mr::Yes &&
        prompter.styledMessage(QStringLiteral("Знищити всі дані?"), TMsgDlgType::mtWarning, yesNo,
                               WarningStyleUkr) == mr::Yes;
    if (!confirmed) return false;
    try {
        changeLocalPeriod(dm, configPath, periodText, now);
        return true;
    } catch (const ZelvanError& error) {
        prompter.message(MessageKind::Error, error.message());
        return false;
    }
}

}  // namespace zelvan
