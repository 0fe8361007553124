#include "ui/formula/report_kontr.h"

#include <QApplication>
#include <memory>

#include "core/app/app_state.h"
#include "core/app/control_commands.h"
#include "core/base/prompter.h"
#include "core/formula/report_data.h"
#include "core/os/files.h"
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
    std::unique_ptr<TfmProgress> progressWindow;
    ProgressWindowCloser progress(progressWindow);
    ReportHeading heading;
    heading.periodText = context_.periodText;
    std::copy(std::begin(context_.codes), std::end(context_.codes), heading.codes);
    std::copy(std::begin(context_.names), std::end(context_.names), heading.names);
    heading.typeBoxCode = context_.typeCode;
    const ControlRun<CrossControlResult> run = controlAcrossForms(
        state_.dm, prompter_, progress, context_.kodDanper, context_.kodObj, context_.typeCode,
        state_.locale.decimalSeparator, heading, progressInWindow(progressWindow, clock, start));
    result_ = run.result;
    // A template that cannot be read is named; the deviations stay where they are shown.
    if (run.report) showControlReport(state_, prompter_, run.templateName, *run.report);
}

}  // namespace zelvan
