#pragma once

#include <QTextStream>

#include "core/app/command.h"
#include "core/app/media_commands.h"
#include "core/base/prompter.h"

namespace zelvan {

// The command line's side of the commands: questions are answered from the command's
// flags (`--yes`, or what the command gave), messages printed: information on the
// standard output, warnings and errors on the standard error.
class CliPrompter final : public Prompter {
  public:
    CliPrompter(QTextStream& out, QTextStream& err, bool yes) : out_(out), err_(err), yes_(yes) {}

    void message(MessageKind kind, const QString& text) override;
    void errorWithYesButton(const QString& text) override;
    bool question(MessageKind kind, const QString& text, const QString& caption = {}) override;
    SaveChoice askToSave(const QString& text) override;
    int styledMessage(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                      const TMsgDlgStyle& style) override;

    // Whether a warning or an error was told: the command line then ends with a failure.
    bool warned() const { return warned_; }

  private:
    QTextStream& out_;
    QTextStream& err_;
    bool yes_;
    bool warned_ = false;
};

// Notes (the backup copy) on the standard output; the details behind a failure on the
// standard error, after its message.
class CliProgress final : public Progress {
  public:
    CliProgress(QTextStream& out, QTextStream& err) : out_(out), err_(err) {}
    void note(const QString& text) override;
    void detail(const QString& text) override;

  private:
    QTextStream& out_;
    QTextStream& err_;
};

// The command line's side of an exchange: the prompter that answers `yes`, the progress
// and the runner, and the setup built on them. An older archive is refused (and told on
// the standard error) unless `allowOlder`; the medium, when there is one, is `medium`.
struct CliExchange {
    CliExchange(QTextStream& out, QTextStream& err, bool yes, const ExchangePlaces& places,
                bool allowOlder, const QString& medium = {});
    CliExchange(const CliExchange&) = delete;
    CliExchange& operator=(const CliExchange&) = delete;

    CliPrompter prompter;
    CliProgress progress;
    InPlaceRunner runner;
    ExchangeSetup setup;
};

}  // namespace zelvan
