#include "core/app/control_commands.h"

#include "core/base/prompter.h"

namespace zelvan {

namespace {

// Tells an outcome without deviations (`plainNoDeviations`: in a plain box, else an
// information box); whether there are deviations to report.
bool tellOutcome(Prompter& prompter, Progress& progress, ControlOutcome outcome, bool acrossForms) {
    switch (outcome) {
        case ControlOutcome::NoFormulas:
            progress.busy(false);
            prompter.message(MessageKind::Plain, controlOutcomeText(outcome, acrossForms));
            return false;
        case ControlOutcome::Stopped:
            return false;
        case ControlOutcome::NoDeviations:
            progress.busy(false);
            prompter.message(acrossForms ? MessageKind::Plain : MessageKind::Information,
                             controlOutcomeText(outcome, acrossForms));
            return false;
        case ControlOutcome::Deviations:
            return true;
    }
    return false;
}

ReportContext contextOf(const ReportOrganisation& organisation, const ReportHeading& heading,
                        int reportType, QChar decimalSeparator) {
    ReportContext context =
        ReportContext::of(organisation, heading.periodText, reportType, decimalSeparator);
    context.setClassifiers(heading.codes, heading.names);
    context.formTitle = heading.formTitle;
    context.typeBoxCode = heading.typeBoxCode;
    return context;
}

}  // namespace

ControlRun<FormControlResult> controlForm(TDM& dm, Prompter& prompter, Progress& progress,
                                          const ValueKeys& keys, QChar decimalSeparator,
                                          const ReportHeading& heading,
                                          const ControlProgress& steps) {
    ControlRun<FormControlResult> run;
    if (!prompter.question(MessageKind::Confirmation,
                           QStringLiteral("Прокотролювати введені данні?"),
                           QStringLiteral("Завершення роботи ")))
        return run;
    run.result = runFormControl(dm, keys, decimalSeparator, steps);
    run.end = CommandEnd::Done;
    if (!tellOutcome(prompter, progress, run.result.outcome, false)) return run;
    run.report = ControlReportData::oneForm(
        run.result,
        contextOf(run.result.organisation, heading,
                  heading.formReportType ? heading.formReportType : run.result.reportType,
                  decimalSeparator));
    run.templateName = QStringLiteral("SaveInt.frf");
    return run;
}

ControlRun<CrossControlResult> controlAcrossForms(TDM& dm, Prompter& prompter, Progress& progress,
                                                  int kodDanper, int kodObj, int reportType,
                                                  QChar decimalSeparator,
                                                  const ReportHeading& heading,
                                                  const ControlProgress& steps) {
    ControlRun<CrossControlResult> run;
    if (!prompter.question(
            MessageKind::Confirmation,
            QStringLiteral("Розрахувати та прокотролювати данні між формами по об\"єкту?"),
            QStringLiteral("Контроль")))
        return run;
    run.result = runCrossControl(dm, kodDanper, kodObj, reportType, decimalSeparator, steps);
    // A formula that cannot be read stops the run: it is named.
    if (!run.result.stopMessage.isEmpty()) {
        progress.busy(false);
        prompter.message(MessageKind::Plain, run.result.stopMessage);
        run.end = CommandEnd::Failed;
        return run;
    }
    run.end = CommandEnd::Done;
    if (!tellOutcome(prompter, progress, run.result.outcome, true)) return run;
    run.report = ControlReportData::crossForm(
        run.result, contextOf(run.result.organisation, heading, reportType, decimalSeparator));
    run.templateName = QStringLiteral("SaveExtAll.frf");
    return run;
}

}  // namespace zelvan
