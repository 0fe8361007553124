#include "core/net/ftp_line.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <deque>

namespace zelvan {

class FtpLine::Worker : public QThread {
  public:
    Worker(FtpLine& line, FtpAccount account) : line_(line), client_(std::move(account)) {
        client_.setCancel(&line_.stopping_);
    }

    void add(Work work, Done done) {
        QMutexLocker lock(&mutex_);
        jobs_.push_back({std::move(work), std::move(done)});
        wake_.wakeOne();
    }

    void stop() {
        QMutexLocker lock(&mutex_);
        jobs_.clear();
        wake_.wakeAll();
    }

    bool pause(int ms) {
        QMutexLocker lock(&mutex_);
        QDeadlineTimer until(ms);
        while (!line_.stopping_.load() && !until.hasExpired()) wake_.wait(&mutex_, until);
        return !line_.stopping_.load();
    }

  protected:
    void run() override {
        for (;;) {
            Job job;
            {
                QMutexLocker lock(&mutex_);
                while (jobs_.empty() && !line_.stopping_.load()) wake_.wait(&mutex_);
                if (line_.stopping_.load()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            std::exception_ptr error;
            try {
                job.work(client_);
            } catch (...) {
                error = std::current_exception();
            }
            if (line_.stopping_.load()) return;
            // Back on the owner's thread; dropped with the line when it goes first.
            FtpLine* line = &line_;
            QMetaObject::invokeMethod(
                line,
                [line, done = std::move(job.done), error] {
                    struct Finish {
                        FtpLine* line;
                        ~Finish() { --line->pending_; }
                    } finish{line};
                    if (done) done(error);
                },
                Qt::QueuedConnection);
        }
    }

  private:
    struct Job {
        Work work;
        Done done;
    };

    FtpLine& line_;
    FtpClient client_;
    QMutex mutex_;
    QWaitCondition wake_;
    std::deque<Job> jobs_;
};

FtpLine::FtpLine(FtpAccount account, QObject* parent)
    : QObject(parent), worker_(std::make_unique<Worker>(*this, std::move(account))) {
    worker_->start();
}

FtpLine::~FtpLine() {
    stopping_ = true;
    worker_->stop();
    worker_->wait();
}

void FtpLine::run(Work work, Done done) {
    ++pending_;
    worker_->add(std::move(work), std::move(done));
}

bool FtpLine::pause(int ms) const {
    return ms <= 0 ? !stopping_.load() : worker_->pause(ms);
}

std::function<void(qint64, qint64)> FtpLine::progressReporter() {
    return [this](qint64 sent, qint64 total) { emit progress(sent, total); };
}

}  // namespace zelvan
