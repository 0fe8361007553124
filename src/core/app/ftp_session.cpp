#include "core/app/ftp_session.h"

#include "core/exchange/ftp_exchange.h"
#include "core/net/ftp_client.h"
#include "core/net/ftp_line.h"

namespace zelvan {

namespace {

FtpAccount accountOf(const AppSettings& settings, const QString& server, const QString& caFile) {
    FtpAccount account = ftpAccountFrom(settings, server);
    if (!caFile.isEmpty()) account.caFile = caFile;
    return account;
}

}  // namespace

FtpSession::FtpSession(const AppSettings& settings, const QString& server, const QString& caFile,
                       QObject* parent)
    : FtpSession(accountOf(settings, server, caFile), parent) {}

FtpSession::FtpSession(const FtpAccount& account, QObject* parent)
    : QObject(parent), line_(std::make_unique<FtpLine>(account)) {
    connect(line_.get(), &FtpLine::progress, this, &FtpSession::progress);
}

FtpSession::~FtpSession() = default;

int FtpSession::pending() const {
    return line_->pending();
}

bool FtpSession::awaitingServer(qint64 sent) {
    return sent == kUploadAwaitingServer;
}

void FtpSession::connectToServer(Done done) {
    line_->run([](FtpClient& client) { zelvan::connectToServer(client); }, std::move(done));
}

void FtpSession::sendDataRequest(
    const AppSettings& settings, const QString& workstationId,
    std::function<void(const QString& number, std::exception_ptr)> done) {
    auto number = std::make_shared<QString>();
    line_->run(
        [number, settings, workstationId, progress = line_->progressReporter()](FtpClient& c) {
            *number = zelvan::sendDataRequest(c, settings, workstationId, progress);
        },
        [number, done = std::move(done)](std::exception_ptr error) { done(*number, error); });
}

void FtpSession::uploadValues(const QString& archive, const QString& workstationId, Done done) {
    line_->run([archive, workstationId, progress = line_->progressReporter()](
                   FtpClient& c) { zelvan::uploadValues(c, archive, workstationId, progress); },
               std::move(done));
}

void FtpSession::sendSelectionRequest(const AppSettings& settings, const QString& workstationId,
                                      const SelectionRequest& request, Done done) {
    line_->run(
        [settings, workstationId, request, progress = line_->progressReporter()](FtpClient& c) {
            zelvan::sendSelectionRequest(&c, settings, workstationId, request, progress);
        },
        std::move(done));
}

void FtpSession::pollDataAnswers(const AppSettings& settings, const QString& workstationId,
                                 const QSet<QString>& skip, int delayMs, PollDone done) {
    auto poll = std::make_shared<AnswerPoll>();
    FtpLine* line = line_.get();
    line_->run(
        [line, poll, settings, workstationId, skip, delayMs](FtpClient& c) {
            *poll = zelvan::pollDataAnswers(
                c, settings, workstationId,
                {.skip = skip, .beforeEach = [line, delayMs] { return line->pause(delayMs); }});
        },
        [poll, done = std::move(done)](std::exception_ptr error) { done(*poll, error); });
}

void FtpSession::pollSelectionAnswers(const AppSettings& settings, const QString& workstationId,
                                      PollDone done) {
    auto poll = std::make_shared<AnswerPoll>();
    line_->run(
        [poll, settings, workstationId](FtpClient& c) {
            *poll = zelvan::pollSelectionAnswers(c, settings, workstationId);
        },
        [poll, done = std::move(done)](std::exception_ptr error) { done(*poll, error); });
}

}  // namespace zelvan
