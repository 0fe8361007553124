#include "core/app/current_selection.h"

#include <QFileInfo>

#include "core/base/clock_and_locale.h"
#include "core/base/error.h"
#include "core/config/app_settings.h"
#include "core/config/config_file.h"
#include "core/model/organisation_card.h"
#include "core/model/periods.h"

namespace zelvan {

namespace {

bool same(const ReportSelection& a, const ReportSelection& b) {
    return a.kodDanper == b.kodDanper && a.danperStart == b.danperStart &&
           a.locPeriod == b.locPeriod && a.kodTypeZvitnost == b.kodTypeZvitnost &&
           a.kodObj == b.kodObj && a.kodStan == b.kodStan && a.kodForm == b.kodForm &&
           a.nomerForm == b.nomerForm && a.nameForm == b.nameForm && a.kodK == b.kodK &&
           a.kodF == b.kodF && a.kodZ == b.kodZ && a.kodG == b.kodG;
}

}  // namespace

void CurrentSelection::set(const ReportSelection& selection) {
    if (same(selection, selection_)) return;
    selection_ = selection;
    emit changed();
}

QString localPeriodInForce(const QString& configPath, const QString& otherwise) {
    QString period;
    try {
        if (!configPath.isEmpty() && QFileInfo::exists(configPath))
            period = ConfigFile::load(configPath).value(key::LocPeriod);
    } catch (const ConfigError&) {
        // Without a readable file the structure period's start stands in.
    }
    return period.isEmpty() ? otherwise : period;
}

ReportSelection CurrentSelection::startingPoint(TDM& dm, const UserLocale& locale,
                                                const QString& configPath) {
    ReportSelection s;
    const StructurePeriod period = readStructurePeriod(dm);
    s.kodDanper = period.kodDanper;
    s.danperStart = period.start;
    s.locPeriod = localPeriodInForce(configPath, locale.formatDate(period.start));
    const CardReading card = readCard(dm);
    s.kodObj = card.kodObj.value_or(0);
    s.kodStan = card.kodStan;
    return s;
}

}  // namespace zelvan
