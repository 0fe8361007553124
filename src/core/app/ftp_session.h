#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "core/app/ftp_commands.h"
#include "core/config/app_settings.h"

namespace zelvan {

class FtpLine;
struct FtpAccount;

// The windows' connection to the department's FTP server: each step of the exchange
// (connecting, a request, the values, a poll of the answers) runs on the connection's own
// thread, one at a time in the order given, and its end comes back to the windows' thread.
// The windows see the steps, never the client under them.
class FtpSession : public QObject {
    Q_OBJECT
  public:
    // A connection to `server` with the account of the settings; `caFile`, when given,
    // holds the certificates the server's is checked against.
    FtpSession(const AppSettings& settings, const QString& server, const QString& caFile,
               QObject* parent = nullptr);
    explicit FtpSession(const FtpAccount& account, QObject* parent = nullptr);
    // Stops the step under way, drops the waiting ones, and waits for the thread.
    ~FtpSession() override;
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Called with what the step threw (null when nothing), on the windows' thread.
    using Done = std::function<void(std::exception_ptr error)>;

    // Logs in and checks the server's folders.
    void connectToServer(Done done);
    // Sends a data request; `number` is the request's number when it went.
    void sendDataRequest(const AppSettings& settings, const QString& workstationId,
                         std::function<void(const QString& number, std::exception_ptr)> done);
    // Uploads the packed values archive.
    void uploadValues(const QString& archive, const QString& workstationId, Done done);
    // Sends a selection request (see sendSelectionRequest).
    void sendSelectionRequest(const AppSettings& settings, const QString& workstationId,
                              const SelectionRequest& request, Done done);

    // What a poll found, with what stopped it before it began (the server gone).
    using PollDone = std::function<void(const AnswerPoll& poll, std::exception_ptr error)>;
    // One poll of the answers to the data requests: `skip` are not fetched again, and
    // each download waits `delayMs` first (a closing connection stops the poll).
    void pollDataAnswers(const AppSettings& settings, const QString& workstationId,
                         const QSet<QString>& skip, int delayMs, PollDone done);
    // One poll of the answers to the selection requests.
    void pollSelectionAnswers(const AppSettings& settings, const QString& workstationId,
                              PollDone done);

    // Steps given whose end has not been told yet.
    int pending() const;

    // True for the `sent` of a progress report that says every byte is on its way and the
    // server has yet to say it holds them.
    static bool awaitingServer(qint64 sent);

  signals:
    // An upload's progress, on the windows' thread.
    void progress(qint64 sent, qint64 total);

  private:
    std::unique_ptr<FtpLine> line_;
};

}  // namespace zelvan
