#pragma once

#include <QChar>
#include <QString>
#include <optional>

#include "core/app/command.h"
#include "core/formula/controls.h"
#include "core/formula/report_data.h"

namespace zelvan {

class Prompter;
class TDM;

// What the control reports print of the selection around the deviations, as the window
// or the command line knows it.
struct ReportHeading {
    QString periodText;
    // Expense code, fund kind, order kind, kind of funds, as typed; "0" is none chosen.
    QString codes[4] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                        QStringLiteral("0")};
    QString names[4];
    QString formTitle;
    int typeBoxCode = 1;
    // The report type the heading prints for one form; 0 takes the form's own.
    int formReportType = 0;
};

// A control run: how it ended, what it found, and, with deviations, the report of them
// and the template it is printed from.
template <typename Result>
struct ControlRun {
    CommandEnd end = CommandEnd::Declined;
    Result result;
    std::optional<ControlReportData> report;
    QString templateName;
};

// The control of one form by its stored values: asked first, run with `steps` showing
// its progress, an outcome without deviations told (after `progress` hid its window).
ControlRun<FormControlResult> controlForm(TDM& dm, Prompter& prompter, Progress& progress,
                                          const ValueKeys& keys, QChar decimalSeparator,
                                          const ReportHeading& heading,
                                          const ControlProgress& steps = {});

// The control across the forms of one report type, the same way.
ControlRun<CrossControlResult> controlAcrossForms(TDM& dm, Prompter& prompter, Progress& progress,
                                                  int kodDanper, int kodObj, int reportType,
                                                  QChar decimalSeparator,
                                                  const ReportHeading& heading,
                                                  const ControlProgress& steps = {});

}  // namespace zelvan
