#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

namespace zelvan {

// The splash window shown at start: the start goes on only when its button "ОК"
// closes it.
class TZastavka_Form : public QDialog {
    Q_OBJECT
  public:
    explicit TZastavka_Form(QWidget* parent = nullptr);
};

// The window shown while the exchange commands copy files: "ЗАЧЕКАЙТЕ ...". It never
// stands over a question: while a modal window (the medium dialog, a message box) is open
// it steps aside, and it comes back when that window closes, if it is still wanted.
class TWaitForm : public QWidget {
    Q_OBJECT
  public:
    explicit TWaitForm(QWidget* parent = nullptr);

    void setVisible(bool visible) override;

  signals:
    // The window went away: closed by the program, or by the user with Esc; not when it
    // only steps aside for a question.
    void closed();

  protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Shows or hides the window for a question, leaving what the program wants as it is.
    void stepAside(bool aside);

    bool wanted_ = false;                // the program showed the window and has not hidden it
    bool stepping_ = false;              // the window is shown or hidden for a question
    QList<QPointer<QWidget>> asideFor_;  // the modal windows opened over it, still open
};

}  // namespace zelvan
