#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include "core/app/command.h"
#include "core/model/tdm.h"

class QWidget;

namespace zelvan {

// Runs `work` on a thread of its own and waits for it with the windows still painting
// (user input is held back meanwhile), so that a medium or a server that stops answering
// never freezes them. What `work` throws is thrown here.
void runOffUiThread(const std::function<void()>& work);

// Runs `work` on a thread of its own behind a busy window saying `label`, whose
// "Скасувати" (or Esc) sets the flag `work` watches; the other windows of the program wait
// meanwhile, but keep painting. What `work` throws is thrown here.
void runCancellable(QWidget* parent, const QString& label,
                    const std::function<void(const std::atomic<bool>& cancelled)>& work);

// The commands' steps run off the windows' thread.
class OffUiThreadRunner final : public WorkRunner {
  public:
    void run(const std::function<void()>& work) override { runOffUiThread(work); }
};

// The same for work with a result.
template <typename Work>
auto offUiThread(Work&& work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    runOffUiThread([&] { result.emplace(work()); });
    return std::move(*result);
}

// Work on the database through a connection of its own, opened and
// closed on the worker thread: a connection belongs to the thread that opened it. The
// windows' own connection sees what the work wrote at its next read.
template <typename Work>
auto withOwnDatabase(const DatabaseLocation& database, Work&& work) {
    return offUiThread([&] {
        TDM dm;
        dm.pointAt(database);
        return work(dm);
    });
}

}  // namespace zelvan
