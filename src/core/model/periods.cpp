#include "core/model/periods.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include "core/base/clock_and_locale.h"
#include "core/base/error.h"
#include "core/config/app_settings.h"
#include "core/config/config_file.h"
#include "core/model/backup.h"
#include "core/model/organisation_card.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

StructurePeriod readStructurePeriod(TDM& dm) {
    QSqlQuery q = dm.db().exec(QStringLiteral("Select * From Danper"));
    StructurePeriod period;
    if (q.next()) {
        period.exists = true;
        period.kodDanper = q.value(QStringLiteral("KOD_DANPER")).toInt();
        period.start = fromIsoDate(q.value(QStringLiteral("NACHALO")).toString());
    }
    return period;
}

std::vector<QDate> localPeriodDates(TDM& dm) {
    QSqlQuery q = dm.db().exec(QStringLiteral("Select * From LocDanper"));
    std::vector<QDate> dates;
    while (q.next()) dates.push_back(fromIsoDate(q.value(QStringLiteral("NACHALO")).toString()));
    return dates;
}

std::optional<std::pair<QString, QString>> firstPeriodRow(const Database& db) {
    QSqlQuery q = db.exec(QStringLiteral("Select KOD_DANPER, NACHALO From Danper"));
    if (!q.next()) return std::nullopt;
    return std::pair{q.value(0).toString(), q.value(1).toString()};
}

QString localPeriodName(TDM& dm, const QDate& start) {
    QSqlQuery q = dm.db().exec(QStringLiteral("select * from LocDANPER where NACHALO = :date"),
                               {{QStringLiteral(":date"), isoDate(start)}});
    return q.next() ? q.value(QStringLiteral("PERIOD")).toString() : QString();
}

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
                writeBackup(dm.db(), dm.dbDir(), now, BackupKeep::of(file.value(key::Backup_Keep)));
                // The organisation's values: a database that holds others keeps theirs.
                if (kodObj)
                    dm.db().exec(QStringLiteral("Delete from Znachenie where Kod_Obj = :obj"),
                                 {{QStringLiteral(":obj"), *kodObj}});
                else
                    dm.db().exec(QStringLiteral("Delete from Znachenie"));
                file.save(configPath);
                written = true;
            },
            Database::Begin::Immediate);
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

}  // namespace zelvan
