#include "ui/app/off_ui_thread.h"

#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>

namespace zelvan {

void runOffUiThread(const std::function<void()>& work) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    // The loop ends when the thread has; a thread that ended before the loop began has
    // its queued signal waiting for it all the same.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zelvan
