#pragma once

#include <QString>
#include <exception>

#include "core/app/media_commands.h"

namespace zelvan {

class Prompter;
struct ReceivedAnswer;

// The FTP exchange as the windows and the command line tell it. Its transfers run where
// the connection lives (the window's FTP line, the command line's own client); what they
// brought is told, and an answer applied, here.

// The progress of the windows' FTP exchange: the client's own words behind a failure go
// to the program's log, never to the user.
class FtpLogProgress : public Progress {
  public:
    void detail(const QString& text) override;
};

// A failed FTP step: the error's message for the user (a failed transfer names the step
// that failed), the client's own words behind it as a detail for the log.
void tellFtpFailure(Prompter& prompter, Progress& progress, std::exception_ptr error);

// "Відправлення даних завершилося."
void tellValuesSent(Prompter& prompter);

// An answer to a selection request arrived.
void tellSelectionAnswer(Prompter& prompter, const QString& name);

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
