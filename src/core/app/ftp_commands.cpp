#include "core/app/ftp_commands.h"

#include <QFile>
#include <QFileInfo>

#include "core/base/error.h"
#include "core/base/prompter.h"
#include "core/exchange/ftp_exchange.h"
#include "core/net/ftp_client.h"
#include "core/trust/signature.h"

namespace zelvan {

namespace {

// One answer taken, or refused by the poll's one rule; the server gone goes on.
bool takeAnswer(AnswerPoll& poll, const QString& name, const std::function<void()>& fetch) {
    try {
        fetch();
        return true;
    } catch (const FtpError& error) {
        if (error.kind() != FtpError::Kind::Refused && error.kind() != FtpError::Kind::TooLarge)
            throw;
        poll.refused.push_back({name, error.message()});
    } catch (const ZelvanError& error) {
        // Damaged, or not signed by the department: nothing of it was kept.
        poll.refused.push_back({name, error.message()});
    }
    return false;
}

void refuseUnsafe(AnswerPoll& poll, const QStringList& unsafe) {
    for (const QString& why : unsafe) poll.refused.push_back({why, why});
}

}  // namespace

AnswerPoll pollDataAnswers(FtpClient& client, const AppSettings& settings,
                           const QString& workstationId, const AnswerPollOptions& options) {
    AnswerPoll poll;
    try {
        QStringList unsafe;
        const QStringList pending = pendingAnswers(client, settings, workstationId, &unsafe);
        refuseUnsafe(poll, unsafe);
        PollBudget budget;
        for (qsizetype i = 0; i < pending.size(); ++i) {
            const QString& name = pending.at(i);
            if (options.skip.contains(name)) continue;
            if (budget.spent()) {
                poll.left = int(pending.size() - i);
                break;
            }
            if (options.beforeEach && !options.beforeEach()) break;
            if (takeAnswer(poll, name, [&] {
                    poll.received.push_back(
                        fetchAnswer(client, settings, workstationId, name, options.folder));
                }))
                budget.take(QFileInfo(poll.received.back().localPath).size());
        }
    } catch (const FtpError&) {
        poll.stopped = std::current_exception();
    }
    return poll;
}

AnswerPoll pollSelectionAnswers(FtpClient& client, const AppSettings& settings,
                                const QString& workstationId) {
    AnswerPoll poll;
    try {
        QStringList unsafe;
        const QStringList pending =
            pendingSelectionAnswers(client, settings, workstationId, &unsafe);
        refuseUnsafe(poll, unsafe);
        for (const QString& name : pending)
            if (takeAnswer(poll, name,
                           [&] { fetchSelectionAnswer(client, settings, workstationId, name); }))
                poll.fetched << name;
    } catch (const FtpError&) {
        poll.stopped = std::current_exception();
    }
    return poll;
}

void FtpLogProgress::detail(const QString& text) {
    qInfo("FTP: %s", qUtf8Printable(text));
}

void logFtpFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const FtpError& e) {
        qInfo("FTP: %s %s", qUtf8Printable(e.message()), qUtf8Printable(e.detail()));
    } catch (...) {
    }
}

void tellFtpFailure(Prompter& prompter, Progress& progress, std::exception_ptr error) {
    QString message;
    QString detail;
    try {
        std::rethrow_exception(error);
    } catch (const FtpError& e) {
        message = e.message();
        if (e.detail() != message) detail = e.detail();
    } catch (const ZelvanError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    progress.busy(false);
    prompter.message(MessageKind::Error, message);
    if (!detail.isEmpty()) progress.detail(detail);
}

void tellValuesSent(Prompter& prompter) {
    prompter.message(MessageKind::Plain, QStringLiteral("Відправлення даних завершилося."));
}

void tellSelectionAnswer(Prompter& prompter, const QString& name) {
    prompter.message(MessageKind::Information,
                     QStringLiteral("Отримана відповідь на заявку ") + name + u'.');
}

AnswerEnd applyDataAnswer(const ExchangeSetup& setup, const ReceivedAnswer& answer,
                          bool restartNeeded) {
    setup.progress.busy(false);
    setup.prompter.message(MessageKind::Information, QStringLiteral("Отримані дані по заявці №") +
                                                         answer.number +
                                                         QStringLiteral(" на прийом даних."));
    if (!setup.prompter.question(
            MessageKind::Confirmation,
            QStringLiteral("Ви бажаєте ці дані внести до бази даних? Увага! Якщо ви натисните "
                           "\"Так\", то всі дані, які "
                           "знаходяться у Вашій базі даних будуть перезаписані отриманими "
                           "даними, тобто будуть знищені. "
                           "Якщо ви помилково відправили цю заявку, то натисніть \"Ні\".")))
        return AnswerEnd::Declined;
    std::optional<ExchangeOutcome> applied;
    QString failure;
    try {
        applied = applyUpdateAsking(setup, [&](TDM& dm, const OlderArchiveConsent& consent) {
            return applyUpdateArchive(dm, setup.places, answer.localPath, setup.now, setup.locale,
                                      {}, consent);
        });
    } catch (const ZelvanError& error) {
        failure = error.message();
    }
    if (!applied) {
        // Neither applied nor refused (nor taken when the user declined an older one): the
        // answer stays pending on the server.
        QFile::remove(answer.localPath);
        QFile::remove(answer.localPath + kSignatureSuffix);
        if (!failure.isEmpty()) setup.prompter.message(MessageKind::Error, failure);
        return AnswerEnd::NotApplied;
    }
    QString done = QStringLiteral("Копіювання даних завершилося.");
    if (restartNeeded)
        done += QStringLiteral(
            " Для того щоб користуватися новими даними, потрібно перезапустити програму.");
    tellExchangeDone(setup, *applied, done);
    return AnswerEnd::Applied;
}

}  // namespace zelvan
