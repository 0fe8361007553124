#include "ui/exchange/update_consent.h"

#include "core/model/tdm.h"
#include "ui/app/off_ui_thread.h"

namespace zelvan {

std::optional<ExchangeOutcome> applyUpdateAsking(
    const QString& dbDir, const std::function<bool(const QString&)>& ask,
    const std::function<ExchangeOutcome(TDM&, const OlderArchiveConsent&)>& apply) {
    OlderArchiveConsent consent;
    for (;;) {
        try {
            return withOwnDatabase(dbDir, [&](TDM& dm) { return apply(dm, consent); });
        } catch (const OlderArchiveError& older) {
            // Another archive put in its place meanwhile is asked about anew.
            if (!ask(older.question())) return std::nullopt;
            consent.confirmed = older.manifest();
        }
    }
}

}  // namespace zelvan
