#pragma once

#include <QDialog>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QProgressBar;
class QPushButton;
class QTimer;

namespace zelvan {

struct AppState;
class FtpSession;
class Prompter;
struct ReceivedAnswer;
class TFTP_Zapros_Form;
class TWaitForm;

// What the FTP window needs of the program's other windows: the wait window and the
// settings dialog.
class FtpWindowHost {
  public:
    virtual ~FtpWindowHost() = default;
    virtual TWaitForm& waitForm() = 0;
    virtual void showSettingsDialog() = 0;
};

// "Робота через FTP": the connection to the department's server, the data request, the
// values sent, and the answers polled for and applied.
class TFTP_Main_Form : public QDialog {
    Q_OBJECT
  public:
    TFTP_Main_Form(AppState& state, Prompter& prompter, FtpWindowHost& windows,
                   QWidget* parent = nullptr);
    ~TFTP_Main_Form() override;

    // Closes the main window when an accepted answer asks for a restart.
    void setEndProgram(std::function<void()> end) { endProgram_ = std::move(end); }

    void BitBtn1Click();  // Підключитися
    void BitBtn5Click();  // Прийом даних: the data request
    void BitBtn7Click();  // Передача даних: the values
    void BitBtn8Click();  // Настройки
    void BitBtn2Click();  // Заявка на відбір (hidden)
    void Timer1Timer();   // polls for answers

    // The connection, shared with the requests window; empty until connected.
    FtpSession* connection() const { return line_.get(); }

    // True while a command of this window is under way or waiting (tests wait for it).
    bool busy() const;

    QPushButton* BitBtn1;
    QPushButton* BitBtn5;
    QPushButton* BitBtn7;
    QPushButton* BitBtn8;
    QPushButton* BitBtn2;
    QProgressBar* ProgressBar1;
    QTimer* Timer1;

  private:
    bool codesFilled();
    void showProgress(qint64 sent, qint64 total);
    void answersReceived(const std::vector<ReceivedAnswer>& answers);

    AppState& state_;
    Prompter& prompter_;
    FtpWindowHost& windows_;
    std::unique_ptr<FtpSession> line_;
    std::unique_ptr<TFTP_Zapros_Form> zapros_;
    std::function<void()> endProgram_;
    bool connecting_ = false;
    bool polling_ = false;  // a poll is under way or its questions are open: ticks meanwhile pass
    QSet<QString> refusedShown_;  // answers refused for their signature, already told
    // Answers that could not be applied: not handled, so offered again at the next start,
    // but not downloaded and asked about again and again while this window polls.
    QSet<QString> notApplied_;
    int answersReceived_ = 0;
};

}  // namespace zelvan
