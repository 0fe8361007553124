#pragma once

#include "core/base/prompter.h"

class QWidget;

namespace zelvan {

// The application title: plain message boxes carry it.
inline const QString kApplicationTitle = QStringLiteral("ЗЕЛВАН");

// Real message boxes for the prompts of core logic.
class WidgetPrompter final : public Prompter {
  public:
    void message(MessageKind kind, const QString& text) override;
    void errorWithYesButton(const QString& text) override;
    bool question(MessageKind kind, const QString& text, const QString& caption = {}) override;
    SaveChoice askToSave(const QString& text) override;
    int styledMessage(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                      const TMsgDlgStyle& style) override;
};

// The desktop's default application for a document, started through the desktop's
// opener (xdg-open): its exit status tells whether an application was found, which
// QDesktopServices does not (it says yes as soon as the opener starts).
class WidgetDesktop final : public Desktop {
  public:
    explicit WidgetDesktop(QString opener = QStringLiteral("xdg-open"))
        : opener_(std::move(opener)) {}
    // False when the opener is missing or ends with a failure within a few seconds; an
    // opener still running then has started an application.
    bool openDocument(const QString& path) override;

  private:
    QString opener_;
};

// The caption of a typed message box of that kind.
QString messageCaption(MessageKind kind);

}  // namespace zelvan
