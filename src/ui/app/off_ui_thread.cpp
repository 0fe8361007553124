#include "ui/app/off_ui_thread.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <exception>
#include <memory>

namespace zelvan {

namespace {

// Runs `work` on a thread of its own while this thread's event loop runs with `flags`;
// `started` is called once the thread runs. What `work` throws is thrown here.
void runWaiting(const std::function<void()>& work, QEventLoop::ProcessEventsFlags flags,
                const std::function<void()>& started = {}) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    thread->start();
    if (started) started();
    // The loop ends when the thread has; a thread that ended before the loop began has
    // its queued signal waiting for it all the same.
    loop.exec(flags);
    thread->wait();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void runOffUiThread(const std::function<void()>& work) {
    runWaiting(work, QEventLoop::ExcludeUserInputEvents);
}

void runCancellable(QWidget* parent, const QString& label,
                    const std::function<void(const std::atomic<bool>& cancelled)>& work) {
    std::atomic<bool> cancelled = false;
    QProgressDialog busy(label, QStringLiteral("Скасувати"), 0, 0, parent);
    busy.setObjectName(QStringLiteral("busyWindow"));
    busy.setWindowTitle(QStringLiteral("ЗАЧЕКАЙТЕ ..."));
    busy.setWindowModality(Qt::ApplicationModal);
    busy.setMinimumDuration(0);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    QObject::connect(&busy, &QProgressDialog::canceled, [&] { cancelled = true; });
    // The busy window is modal: what the user can do meanwhile is cancel.
    runWaiting([&] { work(cancelled); }, QEventLoop::AllEvents, [&] { busy.show(); });
    busy.hide();
}

}  // namespace zelvan
