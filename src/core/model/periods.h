#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace zelvan {

class TDM;
class Database;

// The statements of the reporting periods: DANPER (the structure period) and LocDANPER
// (the local reporting periods).

// The structure period: the first row of DANPER.
struct StructurePeriod {
    bool exists = false;
    int kodDanper = 0;
    QDate start;
};
StructurePeriod readStructurePeriod(TDM& dm);

// The first days of the local reporting periods of LocDANPER, in the order returned.
std::vector<QDate> localPeriodDates(TDM& dm);

// The first row of DANPER of any database with the table (an update's too), as stored:
// KOD_DANPER and NACHALO; nothing when it has no row.
std::optional<std::pair<QString, QString>> firstPeriodRow(const Database& db);

// The name (PERIOD) of the local reporting period that starts on `start`; empty when none.
QString localPeriodName(TDM& dm, const QDate& start);

// The change of the local reporting period, after the user confirmed it twice: a backup
// copy of the database is written, every stored value is deleted, and the configuration
// file gets LocPeriod (the keys the program knows are written back as read, so an empty
// one loses its line; other lines stay). Throws ZelvanError when any step fails, with
// the values and the configuration file as they were.
void changeLocalPeriod(TDM& dm, const QString& configPath, const QString& periodText,
                       const QDateTime& now);

}  // namespace zelvan
