#pragma once

#include <QObject>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "core/net/ftp_client.h"

namespace zelvan {

// One FTP connection worked by a thread of its own. Commands run there one at a time,
// in the order they were given: two windows that poll the same server never interleave
// on the connection, a command that finds the line busy simply waits its turn, and no
// window waits for the network. What a command found comes back to the thread that
// owns the line (the windows' thread), as a queued call.
class FtpLine : public QObject {
    Q_OBJECT
  public:
    explicit FtpLine(FtpAccount account, QObject* parent = nullptr);
    // Stops the command under way, drops the waiting ones and their answers, and waits
    // for the thread to end.
    ~FtpLine() override;
    FtpLine(const FtpLine&) = delete;
    FtpLine& operator=(const FtpLine&) = delete;

    using Work = std::function<void(FtpClient&)>;
    // Called with what `work` threw (null when nothing), on the owner's thread.
    using Done = std::function<void(std::exception_ptr error)>;

    // Queues `work` for the line's thread; `done` follows on the owner's thread.
    void run(Work work, Done done);

    // Commands given whose `done` has not finished yet.
    int pending() const { return pending_.load(); }

    // For work on the line's thread: waits `ms` milliseconds; false when the line is
    // being closed meanwhile (the work should then end).
    bool pause(int ms) const;

    // For work on the line's thread: a progress callback that reports through the
    // `progress` signal.
    std::function<void(qint64 sent, qint64 total)> progressReporter();

  signals:
    void progress(qint64 sent, qint64 total);

  private:
    class Worker;
    std::atomic_bool stopping_{false};
    std::atomic_int pending_{0};
    std::unique_ptr<Worker> worker_;
};

}  // namespace zelvan
