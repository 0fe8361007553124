#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "core/app/command.h"
#include "core/base/clock_and_locale.h"
#include "core/exchange/data_exchange.h"
#include "core/exchange/update_manifest.h"

namespace zelvan {

class Prompter;

// What the exchange commands through a medium, and the applying of an FTP answer, work
// with. The windows fill it with their message boxes, wait window and medium dialog;
// the command line with a prompter that answers from its flags and the medium it was
// given.
struct ExchangeSetup {
    Prompter& prompter;
    Progress& progress;
    WorkRunner& runner;
    ExchangePlaces places;
    QDateTime now;
    UserLocale locale;
    // The root of the medium the user chose, empty when the user cancelled. `insertText`
    // asks the user to insert it (the command line has its medium already).
    std::function<std::optional<QString>(const QString& insertText)> chooseMedium = {};
    // Stores what the user typed but did not post yet (the organisation card), before
    // anything of the database is read or changed.
    std::function<void()> settleCard = {};
    // Brings what the windows show up to date after the database was changed.
    std::function<void()> reload = {};
    // What an older archive is allowed from the start (the command line's --allow-older),
    // and who decides on one that is not: the prompter's question when not set.
    OlderArchiveConsent consent = {};
    std::function<bool(const OlderArchiveError&)> consentToOlder = {};
};

// The setup of an exchange step of the windows: the places and keys of the settings in use
// with the database open now, the time now and the user's locale; the rest for the
// caller to fill.
struct AppState;
ExchangeSetup exchangeSetupOf(const AppState& state, Prompter& prompter, Progress& progress,
                              WorkRunner& runner);

// "Оновлення структур": the department's update archive from a medium.
CommandEnd updateStructures(const ExchangeSetup& setup);

// "Передача даних": the data set for the department onto a medium.
CommandEnd exportData(const ExchangeSetup& setup);

// "Повернення звітності": a data set written to a medium earlier, back into the database.
CommandEnd returnData(const ExchangeSetup& setup);

// Applies an update archive with `apply` on a connection of its own. An archive older than
// the database is put to the user (the setup's consentToOlder, else its prompter); when
// allowed, the update runs again allowing exactly that archive (the one whose manifest was
// shown, not whatever lies there by then). Empty when it was not allowed; what the update
// throws otherwise is thrown here.
std::optional<ExchangeOutcome> applyUpdateAsking(
    const ExchangeSetup& setup,
    const std::function<ExchangeOutcome(TDM&, const OlderArchiveConsent&)>& apply);

// Tells how an exchange that ran to its end went: the backup it made (a note for the log)
// and the message `done`, or, with the files that could not be written named, a warning.
void tellExchangeDone(const ExchangeSetup& setup, const ExchangeOutcome& outcome,
                      const QString& done);

}  // namespace zelvan
