#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "core/model/tdm.h"

namespace zelvan {

// How a user-level command ended: done (perhaps with files it names as not written),
// declined by the user on the way, or failed with a message already told.
enum class CommandEnd { Done, Declined, Failed };

// Runs a step of a command that may wait on a medium, a server or a long job. The
// windows run it on a thread of their own and keep painting meanwhile; the command line
// runs it in place. What the step throws is thrown by run().
class WorkRunner {
  public:
    virtual ~WorkRunner() = default;
    virtual void run(const std::function<void()>& work) = 0;
};

class InPlaceRunner final : public WorkRunner {
  public:
    void run(const std::function<void()>& work) override { work(); }
};

// What a command shows while it works: the windows' wait window, and lines for a log
// that only the command line prints.
class Progress {
  public:
    virtual ~Progress() = default;
    // The wait window shown (or hidden, before every message and question).
    virtual void busy(bool shown) { (void)shown; }
    // A fact for the log, such as where the backup copy went.
    virtual void note(const QString& text) { (void)text; }
    // The words of a library or a server behind a failure already told: for the log.
    virtual void detail(const QString& text) { (void)text; }
};

// A step with a result, run by `runner`.
template <typename Work>
auto runStep(WorkRunner& runner, Work&& work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    runner.run([&] { result.emplace(work()); });
    return std::move(*result);
}

// A step on the database through a connection of its own, opened and
// closed where the step runs: a connection belongs to the thread that opened it. The
// windows' own connection sees what the step wrote at its next read.
template <typename Work>
auto runOnOwnDatabase(WorkRunner& runner, const DatabaseLocation& database, Work&& work) {
    return runStep(runner, [&] {
        TDM dm;
        dm.pointAt(database);
        return work(dm);
    });
}

}  // namespace zelvan
