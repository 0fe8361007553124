#include "ui/formula/report_kontr.h"

#include <QApplication>
#include <memory>

#include "core/app/app_state.h"
#include "core/base/prompter.h"
#include "core/formula/report_data.h"
#include "core/platform/files.h"
#include "ui/formula/progress_form.h"
#include "ui/formula/report_preview.h"

namespace zelvan {

TfmReportKontr::TfmReportKontr(AppState& state, Prompter& prompter, Context context)
    : state_(state), prompter_(prompter), context_(std::move(context)) {}

void TfmReportKontr::bbKontrolClick() {
    if (!rbExtKontr) return;
    const Clock& clock = state_.time();
    const QDateTime start = clock.now();
    RunContinues = true;
    if (!prompter_.question(
            MessageKind::Confirmation,
            QStringLiteral("Розрахувати та прокотролювати данні між формами по об\"єкту?"),
            QStringLiteral("Контроль")))
        return;

    std::unique_ptr<TfmProgress> progressWindow;
    const ControlProgress progress = progressInWindow(progressWindow, clock, start);
    result_ = runCrossControl(state_.dm, context_.kodDanper, context_.kodObj, context_.typeCode,
                              state_.locale.decimalSeparator, progress);
    if (!result_.stopMessage.isEmpty()) {
        progressWindow.reset();
        prompter_.message(MessageKind::Plain, result_.stopMessage);
        return;
    }
    switch (result_.outcome) {
        case ControlOutcome::NoFormulas:
            prompter_.message(MessageKind::Plain,
                              controlOutcomeText(ControlOutcome::NoFormulas, true));
            return;
        case ControlOutcome::Stopped:
            return;
        case ControlOutcome::NoDeviations:
            prompter_.message(MessageKind::Plain,
                              controlOutcomeText(ControlOutcome::NoDeviations, true));
            return;
        case ControlOutcome::Deviations:
            break;
    }
    ReportContext report = ReportContext::of(result_.organisation, context_.periodText,
                                             context_.typeCode, state_.locale.decimalSeparator);
    report.setClassifiers(context_.codes, context_.names);
    const ControlReportData data = ControlReportData::crossForm(result_, report);
    // A template that cannot be read is named; the deviations stay where they are shown.
    showControlReport(state_, prompter_, QStringLiteral("SaveExtAll.frf"), data);
}

}  // namespace zelvan
