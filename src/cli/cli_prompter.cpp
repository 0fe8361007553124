#include "cli/cli_prompter.h"

#include "cli/cli.h"

namespace zelvan {

void CliPrompter::message(MessageKind kind, const QString& text) {
    if (kind == MessageKind::Warning || kind == MessageKind::Error) {
        warned_ = true;
        err_ << text << '\n';
    } else {
        out_ << text << '\n';
    }
}

void CliPrompter::errorWithYesButton(const QString& text) {
    message(MessageKind::Error, text);
}

bool CliPrompter::question(MessageKind, const QString&, const QString&) {
    return yes_;
}

Prompter::SaveChoice CliPrompter::askToSave(const QString&) {
    return yes_ ? SaveChoice::Save : SaveChoice::Cancel;
}

int CliPrompter::styledMessage(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                               const TMsgDlgStyle&) {
    // A question is answered from the flags; a message is printed.
    if (buttons.contains(TMsgDlgBtn::mbYes)) return yes_ ? mr::Yes : mr::No;
    message(type == TMsgDlgType::mtError || type == TMsgDlgType::mtWarning ? MessageKind::Warning
                                                                           : MessageKind::Plain,
            text);
    return mr::OK;
}

void CliProgress::note(const QString& text) {
    out_ << text << '\n';
}

void CliProgress::detail(const QString& text) {
    err_ << QStringLiteral("Подробиці: ") << text << '\n';
}

CliExchange::CliExchange(QTextStream& out, QTextStream& err, bool yes, const ExchangePlaces& places,
                         bool allowOlder, const QString& medium)
    : prompter(out, err, yes),
      progress(out, err),
      setup{.prompter = prompter,
            .progress = progress,
            .runner = runner,
            .places = places,
            .now = QDateTime::currentDateTime(),
            .locale = UserLocale(),
            .chooseMedium = [medium](const QString&) { return std::optional<QString>(medium); },
            .consent = {.any = allowOlder, .confirmed = {}},
            .consentToOlder = refuseOlderArchive(err)} {}

}  // namespace zelvan
