#include "core/model/periods.h"

#include <QSqlQuery>

#include "core/base/clock_and_locale.h"
#include "core/base/error.h"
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

}  // namespace zelvan
