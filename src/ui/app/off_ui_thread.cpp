#include "ui/app/off_ui_thread.h"

#include <QEventLoop>
#include <QProgressDialog>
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
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    thread->start();
    // The loop ends when the thread has; a thread that ended before the loop began has
    // its queued signal waiting for it all the same.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (failure) std::rethrow_exception(failure);
}

void runCancellable(QWidget* parent, const QString& label,
                    const std::function<void(const std::atomic<bool>& cancelled)>& work) {
    std::atomic<bool> cancelled = false;
    std::exception_ptr failure;
    QProgressDialog busy(label, QStringLiteral("Скасувати"), 0, 0, parent);
    busy.setObjectName(QStringLiteral("busyWindow"));
    busy.setWindowTitle(QStringLiteral("ЗАЧЕКАЙТЕ ..."));
    busy.setWindowModality(Qt::ApplicationModal);
    busy.setMinimumDuration(0);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    QObject::connect(&busy, &QProgressDialog::canceled, [&] { cancelled = true; });
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work(cancelled);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    thread->start();
    busy.show();
    // The busy window is modal: what the user can do meanwhile is cancel.
    loop.exec();
    thread->wait();
    busy.hide();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zelvan
