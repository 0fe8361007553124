#include "core/app/period_command.h"

#include "core/base/error.h"
#include "core/base/prompter.h"
#include "core/model/reporting_queries.h"

namespace zelvan {

bool changePeriod(Prompter& prompter, TDM& dm, const QString& configPath, const QString& periodText,
                  const QDateTime& now) {
    const TMsgDlgButtons yesNo{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    const bool confirmed =
        prompter.styledMessage(
            QStringLiteral("За зміною періоду звітності будуть знищені всі дані, введені раніше в "
                           "форми звітності! Продовжити?"),
            TMsgDlgType::mtWarning, yesNo, WarningStyleUkr) == mr::Yes &&
        prompter.styledMessage(QStringLiteral("Знищити всі дані?"), TMsgDlgType::mtWarning, yesNo,
                               WarningStyleUkr) == mr::Yes;
    if (!confirmed) return false;
    try {
        changeLocalPeriod(dm, configPath, periodText, now);
        return true;
    } catch (const ZelvanError& error) {
        prompter.message(MessageKind::Error, error.message());
        return false;
    }
}

}  // namespace zelvan
