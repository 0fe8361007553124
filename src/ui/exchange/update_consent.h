#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/exchange/data_exchange.h"

namespace zelvan {

class TDM;

// Applies an update archive with `apply`, on a thread of its own with a connection of its
// own (see withOwnDatabase). An archive older than the database is put to the user with
// `ask`; when the answer is yes, the update runs again allowing exactly that archive (the
// one whose manifest was shown, not whatever lies there by then). Empty when the user
// declined; what the update throws otherwise is thrown here.
std::optional<ExchangeOutcome> applyUpdateAsking(
    const QString& dbDir, const std::function<bool(const QString&)>& ask,
    const std::function<ExchangeOutcome(TDM&, const OlderArchiveConsent&)>& apply);

}  // namespace zelvan
