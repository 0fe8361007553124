#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace zelvan {

struct AppState;

// "Про програму": the program's version, the versions of Qt and SQLite it runs with, and
// the configuration file and database folder in use, as text the user can select and
// copy (for a letter to whoever helps).
class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(const AppState& state, QWidget* parent = nullptr);

    // The text shown.
    static QString aboutText(const AppState& state);

    QPlainTextEdit* details;
    QPushButton* copyButton;
    QPushButton* closeButton;
};

}  // namespace zelvan
