#include "core/app/media_commands.h"

#include "core/app/app_state.h"

#include <QDir>

#include "core/base/error.h"
#include "core/base/prompter.h"
#include "core/model/organisation_card.h"
#include "core/model/schema.h"
#include "core/os/files.h"

namespace zelvan {

namespace {

const QString kUsbFrom =
    QStringLiteral("Якщо Ви будете копіювати дані з флешки, вставте її у роз\"їм USB!");
const QString kUsbTo =
    QStringLiteral("Якщо Ви будете копіювати дані на флешку, вставте її у роз\"їм USB!");
const QString kCopyDone = QStringLiteral("Копіювання даних завершилося.");

bool ask(const ExchangeSetup& setup, const QString& question) {
    setup.progress.busy(false);
    return setup.prompter.question(MessageKind::Confirmation, question);
}

CommandEnd fail(const ExchangeSetup& setup, const QString& message) {
    setup.progress.busy(false);
    setup.prompter.message(MessageKind::Error, message);
    return CommandEnd::Failed;
}

// The medium folder of `use` on the medium the user chose; nothing when the user
// cancelled. The wait window is shown from here on: a medium inserted just now needs a
// moment.
std::optional<QString> chooseMedium(const ExchangeSetup& setup, const QString& insertText,
                                    MediumUse use) {
    const std::optional<QString> root = setup.chooseMedium(insertText);
    if (!root) {
        setup.progress.busy(false);
        return std::nullopt;
    }
    return mediumFolder(*root, use);
}

// Runs the exchange `work` and tells its end; a failure is told, and nothing is reported
// as done.
CommandEnd finish(const ExchangeSetup& setup, const QString& done, bool reload,
                  const std::function<std::optional<ExchangeOutcome>()>& work) {
    std::optional<ExchangeOutcome> outcome;
    try {
        outcome = work();
    } catch (const ZelvanError& error) {
        return fail(setup, error.message());
    }
    if (!outcome) {
        setup.progress.busy(false);
        return CommandEnd::Declined;
    }
    if (reload && setup.reload) setup.reload();
    tellExchangeDone(setup, *outcome, done);
    return CommandEnd::Done;
}

void settleCard(const ExchangeSetup& setup) {
    if (setup.settleCard) setup.settleCard();
}

}  // namespace

std::optional<ExchangeOutcome> applyUpdateAsking(
    const ExchangeSetup& setup,
    const std::function<ExchangeOutcome(TDM&, const OlderArchiveConsent&)>& apply) {
    OlderArchiveConsent consent = setup.consent;
    for (;;) {
        try {
            return runOnOwnDatabase(setup.runner, setup.places.database,
                                    [&](TDM& dm) { return apply(dm, consent); });
        } catch (const OlderArchiveError& older) {
            // Another archive put in its place meanwhile is asked about anew.
            const bool allowed =
                setup.consentToOlder ? setup.consentToOlder(older) : ask(setup, older.question());
            if (!allowed) return std::nullopt;
            consent.confirmed = older.manifest();
        }
    }
}

void tellExchangeDone(const ExchangeSetup& setup, const ExchangeOutcome& outcome,
                      const QString& done) {
    setup.progress.busy(false);
    if (!outcome.backupPath.isEmpty())
        setup.progress.note(QStringLiteral("Резервна копія бази даних: %1")
                                .arg(QDir::toNativeSeparators(outcome.backupPath)));
    // Files that could not be written are named, never passed over.
    if (outcome.failedFiles.isEmpty())
        setup.prompter.message(MessageKind::Information, done);
    else
        setup.prompter.message(MessageKind::Warning, failedFilesMessage(done, outcome.failedFiles));
}

CommandEnd updateStructures(const ExchangeSetup& setup) {
    if (!ask(setup, QStringLiteral("За даною командою можливо тільки оновлення\r\nструктур форм "
                                   "фінансової звітності\r\n(без оновлення програмного модуля "
                                   "\"Локал зелван\").\r\nПродовжити?")))
        return CommandEnd::Declined;
    const auto medium = chooseMedium(setup, kUsbFrom, MediumUse::Update);
    if (!medium) return CommandEnd::Declined;
    // Even a look at the medium is a step of its own: a medium may hang.
    const auto archive = runStep(setup.runner, [&] { return findUpdateArchive(*medium); });
    if (!archive)
        return fail(setup, QStringLiteral("На електронному носії немає потрібного файла!"));
    if (!ask(setup, QStringLiteral("Ви впевнені, що бажаєте копіювати дані?")))
        return CommandEnd::Declined;
    settleCard(setup);
    return finish(setup, kCopyDone, true, [&] {
        return applyUpdateAsking(setup, [&](TDM& dm, const OlderArchiveConsent& consent) {
            return applyStructureUpdate(dm, setup.places, *medium, setup.now, setup.locale, {},
                                        consent);
        });
    });
}

CommandEnd exportData(const ExchangeSetup& setup) {
    if (!ask(setup, QStringLiteral("За даною командою на вибраний електронний носій\r\nбуде "
                                   "скопійовано фінансову звітність для передачі "
                                   "Департаменту.\r\nПродовжити?")))
        return CommandEnd::Declined;
    settleCard(setup);
    // The department answers by e-mail: an empty one asks first.
    const std::optional<QString> email = runOnOwnDatabase(setup.runner, setup.places.database,
                                                          [](TDM& dm) { return cardEmail(dm); });
    if (email && email->trimmed().isEmpty() &&
        !ask(setup,
             QStringLiteral("Увага! Ви не заповнили поле E-Mail. Продовжити формування даних?")))
        return CommandEnd::Declined;
    const auto medium = chooseMedium(setup, kUsbTo, MediumUse::ExportOrReturn);
    if (!medium) return CommandEnd::Declined;
    if (!ask(setup, QStringLiteral("Почати копіювання файлів?"))) return CommandEnd::Declined;
    return finish(setup, QStringLiteral("Формування вихідних даних закінчилося."), false, [&] {
        return runOnOwnDatabase(setup.runner, setup.places.database,
                                [&](TDM& dm) { return exportDataSet(dm, setup.places, *medium); });
    });
}

CommandEnd returnData(const ExchangeSetup& setup) {
    if (!ask(setup, QStringLiteral("За даною командою можливо повернення звітності,\r\nяка  була "
                                   "вивантажена на електронний носій.\r\nПродовжити?")))
        return CommandEnd::Declined;
    const auto medium = chooseMedium(setup, kUsbFrom, MediumUse::ExportOrReturn);
    if (!medium) return CommandEnd::Declined;
    const QString all = QDir(*medium).filePath(QStringLiteral("AllDataFiles"));
    if (!runStep(setup.runner, [&] { return fileExistsIgnoringCase(all, kDatabaseFileName); }))
        return fail(setup, QStringLiteral("На електронному носії нема потрібних файлів: [") +
                               QDir::toNativeSeparators(all) + u']');
    if (!ask(setup, QStringLiteral("Увага, показники форм звітності буде змінено! Продовжити?")))
        return CommandEnd::Declined;
    settleCard(setup);
    return finish(setup, kCopyDone, true, [&] {
        return runOnOwnDatabase(setup.runner, setup.places.database, [&](TDM& dm) {
            return returnDataSet(dm, setup.places, *medium, setup.now);
        });
    });
}

ExchangeSetup exchangeSetupOf(const AppState& state, Prompter& prompter, Progress& progress,
                              WorkRunner& runner) {
    return {.prompter = prompter,
            .progress = progress,
            .runner = runner,
            .places = placesFor(state.dm.location(), state.settings, state.configPath),
            .now = state.time().now(),
            .locale = state.locale};
}

}  // namespace zelvan
