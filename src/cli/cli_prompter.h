#pragma once

#include <QTextStream>

#include "core/app/command.h"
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

}  // namespace zelvan
