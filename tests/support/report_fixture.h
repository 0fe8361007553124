#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/formats/report_engine.h"
#include "core/formula/controls.h"
#include "core/formula/report_data.h"

namespace zelvan::test {

// The context of a control report: an organisation, a period and the classifier codes
// with their names (expense code 2111, the general fund, the local budget's funds).
inline ReportContext reportContext() {
    ReportContext c;
    c.organisation = {QStringLiteral("02145678"), QStringLiteral("Ліцей № 7")};
    c.periodText = QStringLiteral("01.07.2026");
    const QString codes[4] = {QStringLiteral("2111"), QStringLiteral("1"), QStringLiteral("0"),
                              QStringLiteral("2")};
    const QString names[4] = {QStringLiteral("Оплата праці"), QStringLiteral("Загальний фонд"),
                              QString(), QStringLiteral("Кошти місцевого бюджету")};
    c.setClassifiers(codes, names);
    c.formTitle = QStringLiteral("№2 Звіт про надходження і використання коштів");
    c.decimalSeparator = u',';
    return c;
}

// The expression of a deviation of `terms` cell values summed.
inline QString sumExpression(int terms, int seed = 0) {
    QString text = QStringLiteral("(1777620,54)=");
    for (int t = 0; t < terms; ++t)
        text += QStringLiteral("(%1,%2)+")
                    .arg(1032456 + seed * 7 + t * 13)
                    .arg(t % 100, 2, 10, QChar(u'0'));
    text.chop(1);
    return text + u'=';
}

// A one-form control report from the program's own template with `records` deviations;
// `expression` gives each record's expression (three terms when not given).
inline std::shared_ptr<const RenderedReport> oneFormReport(
    int records, const std::function<QString(int)>& expression = {}) {
    FormControlResult result;
    result.outcome = ControlOutcome::Deviations;
    for (int i = 0; i < records; ++i) {
        FormDeviation d;
        d.columns = {QStringLiteral("рядок %1, графа 3").arg(i + 1), QStringLiteral("%1,5").arg(i),
                     QStringLiteral("Видатки - усього дорівнюють сумі видатків за кодами"),
                     expression ? expression(i) : sumExpression(3, i),
                     QStringLiteral("%1").arg(i + 2)};
        result.lines.push_back(d);
    }
    const ControlReportData data = ControlReportData::oneForm(result, reportContext());
    const ReportTemplate layout =
        ReportTemplate::parse(defaultOneFormTemplate(), QStringLiteral("SaveInt.frf"));
    return std::make_shared<const RenderedReport>(
        renderReport(layout, data.records(), data.callbacks()));
}

// A cross-form control report from the program's own template with `records` lines.
inline std::shared_ptr<const RenderedReport> crossFormReport(int records) {
    CrossControlResult result;
    for (int i = 0; i < records; ++i)
        result.lines.push_back({QStringLiteral("2"), QStringLiteral("Видатки форми 2 усього"),
                                QStringLiteral("Видатки форми 4 усього"),
                                QStringLiteral("%1,5").arg(i), QStringLiteral("%1").arg(i),
                                sumExpression(2, i), sumExpression(2, i + 1)});
    const ControlReportData data = ControlReportData::crossForm(result, reportContext());
    const ReportTemplate layout =
        ReportTemplate::parse(defaultCrossFormTemplate(), QStringLiteral("SaveExtAll.frf"));
    return std::make_shared<const RenderedReport>(
        renderReport(layout, data.records(), data.callbacks()));
}

}  // namespace zelvan::test
