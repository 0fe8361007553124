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

}  // namespace zelvan
