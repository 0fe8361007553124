#include "ui/exchange/ftp_main_form.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app/app_state.h"
#include "core/app/ftp_commands.h"
#include "core/app/ftp_session.h"
#include "core/base/prompter.h"
#include "core/config/config_file.h"
#include "core/exchange/data_exchange.h"
#include "core/exchange/ftp_exchange.h"
#include "core/trust/signature.h"
#include "ui/app/off_ui_thread.h"
#include "ui/app/zastavka_form.h"
#include "ui/exchange/ftp_zapros_form.h"
#include "ui/exchange/upload_bar.h"

namespace zelvan {

namespace {

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

TFTP_Main_Form::TFTP_Main_Form(AppState& state, Prompter& prompter, FtpWindowHost& windows,
                               QWidget* parent)
    : QDialog(parent), state_(state), prompter_(prompter), windows_(windows) {
    setObjectName(QStringLiteral("FTP_Main_Form"));
    setWindowTitle(QStringLiteral("Робота через FTP"));
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("Підключитися"), this);
    BitBtn5 = button(QStringLiteral("BitBtn5"), QStringLiteral("Прийом даних"), this);
    BitBtn7 = button(QStringLiteral("BitBtn7"), QStringLiteral("Передача даних"), this);
    BitBtn8 = button(QStringLiteral("BitBtn8"), QStringLiteral("Настройки"), this);
    BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("Заявка на відбір"), this);
    BitBtn5->setEnabled(false);
    BitBtn7->setEnabled(false);
    BitBtn2->setEnabled(false);
    BitBtn2->hide();
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    resetUploadBar(*ProgressBar1);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3000);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {BitBtn1, BitBtn5, BitBtn7, BitBtn8, BitBtn2}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(ProgressBar1);
    setMinimumWidth(320);

    connect(BitBtn1, &QPushButton::clicked, this, &TFTP_Main_Form::BitBtn1Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFTP_Main_Form::BitBtn5Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TFTP_Main_Form::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TFTP_Main_Form::BitBtn8Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFTP_Main_Form::BitBtn2Click);
    connect(Timer1, &QTimer::timeout, this, &TFTP_Main_Form::Timer1Timer);
}

TFTP_Main_Form::~TFTP_Main_Form() {
    // The requests window's commands go with the line: it is closed first.
    zapros_.reset();
    line_.reset();
}

bool TFTP_Main_Form::busy() const {
    return connecting_ || (line_ && line_->pending() > 0);
}

namespace {

// The FTP window's wait window, closed before every message.
class FtpWindowProgress final : public FtpLogProgress {
  public:
    explicit FtpWindowProgress(TWaitForm& wait) : wait_(wait) {}
    void busy(bool shown) override {
        if (!shown) wait_.close();
    }

  private:
    TWaitForm& wait_;
};

}  // namespace

void TFTP_Main_Form::BitBtn1Click() {
    if (connecting_ || line_) return;
    // The server's address is read from the file at each attempt.
    QString server;
    try {
        server = ConfigFile::load(state_.configPath).value(key::FTP_IP_Server).trimmed();
    } catch (const ZelvanError&) {
        server = state_.settings.ftpIpServer;
    }
    if (server.isEmpty()) {
        prompter_.message(MessageKind::Error, noConnectionMessage());
        return;
    }
    // Owned by the window until it connects, so that a window that goes first takes it along.
    auto* line = new FtpSession(state_.settings, server, state_.ftpCaFile, this);
    connecting_ = true;
    BitBtn1->setEnabled(false);
    line->connectToServer([this, line](std::exception_ptr error) {
        connecting_ = false;
        if (error) {
            // Each attempt has a line of its own; a failed one goes.
            line->deleteLater();
            BitBtn1->setEnabled(true);
            FtpWindowProgress progress(windows_.waitForm());
            tellFtpFailure(prompter_, progress, error);
            return;
        }
        line->setParent(nullptr);
        line_.reset(line);
        connect(line, &FtpSession::progress, this, &TFTP_Main_Form::showProgress);
        BitBtn5->setEnabled(true);
        BitBtn7->setEnabled(true);
        // The selection requests need the connection: offered once there is one.
        BitBtn2->setEnabled(true);
        BitBtn2->show();
        prompter_.message(MessageKind::Information,
                          QStringLiteral("Встановлено зв'язок з сервером."));
        if (state_.ftpPollMs > 0) {
            Timer1->setInterval(state_.ftpPollMs);
            Timer1->start();
        }
    });
}

bool TFTP_Main_Form::codesFilled() {
    const QString missing = missingCodesMessage(state_.settings);
    if (missing.isEmpty()) return true;
    prompter_.message(MessageKind::Warning, missing);
    return false;
}

void TFTP_Main_Form::showProgress(qint64 sent, qint64 total) {
    showUploadProgress(*ProgressBar1, sent, total);
}

void TFTP_Main_Form::BitBtn5Click() {
    if (!line_ || !codesFilled()) return;
    BitBtn5->setEnabled(false);
    const int answersBefore = answersReceived_;
    line_->sendDataRequest(
        state_.settings, state_.workstationId,
        [this, answersBefore](const QString& number, std::exception_ptr error) {
            BitBtn5->setEnabled(true);
            if (error) {
                resetUploadBar(*ProgressBar1);
                FtpWindowProgress progress(windows_.waitForm());
                tellFtpFailure(prompter_, progress, error);
                return;
            }
            prompter_.message(MessageKind::Plain,
                              QStringLiteral("Відправлення заявки завершилося. Номер заявки ") +
                                  number + QStringLiteral(". Чекайте відповіді."));
            // An answer that came while the request was sent needs no waiting.
            if (answersReceived_ != answersBefore) {
                resetUploadBar(*ProgressBar1);
                return;
            }
            // The wait window stays until an answer arrives (or the user closes it with
            // Esc); the polling goes on meanwhile.
            TWaitForm& wait = windows_.waitForm();
            wait.setWindowModality(Qt::ApplicationModal);
            connect(
                &wait, &TWaitForm::closed, this,
                [this, &wait] {
                    wait.setWindowModality(Qt::NonModal);
                    resetUploadBar(*ProgressBar1);
                },
                Qt::SingleShotConnection);
            wait.show();
        });
}

void TFTP_Main_Form::BitBtn7Click() {
    if (!line_ || !codesFilled()) return;
    QString archive;
    try {
        archive = packValues(state_.dm, state_.settings);
    } catch (const ZelvanError& error) {
        prompter_.message(MessageKind::Error, error.message());
        return;
    }
    BitBtn7->setEnabled(false);
    line_->uploadValues(archive, state_.workstationId, [this](std::exception_ptr error) {
        BitBtn7->setEnabled(true);
        if (error) {
            resetUploadBar(*ProgressBar1);
            FtpWindowProgress progress(windows_.waitForm());
            tellFtpFailure(prompter_, progress, error);
            return;
        }
        tellValuesSent(prompter_);
        resetUploadBar(*ProgressBar1);
    });
}

void TFTP_Main_Form::BitBtn8Click() {
    windows_.showSettingsDialog();
}

void TFTP_Main_Form::BitBtn2Click() {
    if (!zapros_)
        zapros_ = std::make_unique<TFTP_Zapros_Form>(
            state_, prompter_, [this] { return line_.get(); }, this);
    zapros_->exec();
}

void TFTP_Main_Form::Timer1Timer() {
    // A poll still under way (or still asking its questions) is not overtaken: this tick
    // passes and the next one asks the server again.
    if (!line_ || polling_) return;
    polling_ = true;
    line_->pollDataAnswers(state_.settings, state_.workstationId, notApplied_,
                           state_.ftpAnswerDelayMs,
                           [this](const AnswerPoll& poll, std::exception_ptr error) {
                               const auto done = qScopeGuard([this] { polling_ = false; });
                               // The server gone: told to the log; the next tick asks again.
                               if (error) logFtpFailure(error);
                               if (poll.stopped) logFtpFailure(poll.stopped);
                               // Each refused answer is told once, and stays on the server: the
                               // timer asks again and again.
                               for (const RefusedAnswer& refused : poll.refused) {
                                   if (refusedShown_.contains(refused.name)) continue;
                                   refusedShown_.insert(refused.name);
                                   windows_.waitForm().close();
                                   prompter_.message(MessageKind::Error, refused.why);
                               }
                               answersReceived(poll.received);
                           });
}

void TFTP_Main_Form::answersReceived(const std::vector<ReceivedAnswer>& answers) {
    FtpWindowProgress progress(windows_.waitForm());
    OffUiThreadRunner runner;
    const ExchangeSetup setup = exchangeSetupOf(state_, prompter_, progress, runner);
    for (const ReceivedAnswer& answer : answers) {
        ++answersReceived_;
        switch (applyDataAnswer(setup, answer, true)) {
            case AnswerEnd::Declined:
                break;
            case AnswerEnd::NotApplied:
                notApplied_.insert(answer.name);
                break;
            case AnswerEnd::Applied:
                Timer1->stop();
                if (endProgram_) endProgram_();
                return;
        }
    }
}

}  // namespace zelvan
