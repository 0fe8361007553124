#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <vector>

#include "core/app/media_commands.h"
#include "core/exchange/ftp_exchange.h"

namespace zelvan {

class FtpClient;
class Prompter;
struct AppSettings;

// The FTP exchange as the windows and the command line tell it. Its transfers run where
// the connection lives (the window's FTP line, the command line's own client); what they
// brought is told, and an answer applied, here.

// The progress of the windows' FTP exchange: the client's own words behind a failure go
// to the program's log, never to the user.
class FtpLogProgress : public Progress {
  public:
    void detail(const QString& text) override;
};

// A failed FTP step that the user is not told of (a poll of the timer: the next one asks
// again): its message and the client's own words go to the program's log.
void logFtpFailure(std::exception_ptr error);

// A failed FTP step: the error's message for the user (a failed transfer names the step
// that failed), the client's own words behind it as a detail for the log.
void tellFtpFailure(Prompter& prompter, Progress& progress, std::exception_ptr error);

// "Відправлення даних завершилося."
void tellValuesSent(Prompter& prompter);

// An answer to a selection request arrived.
void tellSelectionAnswer(Prompter& prompter, const QString& name);

// ---- polling the answers --------------------------------------------------------------

// An answer a poll did not take, and why.
struct RefusedAnswer {
    QString name;
    QString why;
};

// What one poll of an answer folder brought.
struct AnswerPoll {
    std::vector<ReceivedAnswer> received;  // answers to data requests, in listing order
    QStringList fetched;                   // answers to selection requests, by name
    std::vector<RefusedAnswer> refused;    // each with its reason
    int left = 0;                          // answers the poll's budget left for the next one
    // The server gone part-way (no connection, a transfer cut): the poll stopped there,
    // and this is the FtpError; what was fetched before it is kept all the same.
    std::exception_ptr stopped = nullptr;
};

// How a poll of the answers to the data requests goes.
struct AnswerPollOptions {
    QString folder = {};      // where an answer only looked at goes (else Otpravka)
    QSet<QString> skip = {};  // answers the user declined to apply: not fetched again
    // Called before each download (the pause before an answer is taken); false stops the
    // poll, what was fetched standing.
    std::function<bool()> beforeEach = {};
};

// One poll of the answers: the pending answers of the folder fetched in listing order,
// within the poll's budget (kPollAnswerLimit answers, kPollByteLimit bytes; the rest waits
// for the next poll, counted in `left`). One rule for every kind of failure, for the
// windows and the command line alike:
// - an answer the server refuses to hand over, one larger than any answer can be, one that
//   is damaged or not signed by the department, a name that cannot be a file's: refused
//   with its reason, nothing of it kept, so that it stays pending on the server (the
//   windows tell it once, the command line at each run) and a corrected one can follow;
// - the server gone (no connection, a transfer cut): the poll stops there (`stopped`);
//   what was fetched before it is kept and handed over, and the next poll asks again.
AnswerPoll pollDataAnswers(FtpClient& client, const AppSettings& settings,
                           const QString& workstationId, const AnswerPollOptions& options = {});
// The same for the answers to the selection requests.
AnswerPoll pollSelectionAnswers(FtpClient& client, const AppSettings& settings,
                                const QString& workstationId);

// What became of an answer to a data request.
enum class AnswerEnd {
    Applied,     // in the database now
    Declined,    // the user chose not to apply it: it is handled all the same
    NotApplied,  // failed or refused: its files are gone and the server offers it again
};

// An answer to a data request arrived: told, put to the user, and applied (after a
// backup) when the user agrees. The windows add that the program must be started again
// to work with the new data (`restartNeeded`).
AnswerEnd applyDataAnswer(const ExchangeSetup& setup, const ReceivedAnswer& answer,
                          bool restartNeeded);

}  // namespace zelvan
