#pragma once

// One whole process of a benchmark, from its start to its end, as the iteration's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace zelvan::bench {

// Runs the program with its arguments (its standard output thrown away) and waits for it;
// its time is the iteration's (the benchmark uses manual time) when `timed`. False, with
// the benchmark stopped, when it cannot start or fails.
inline bool runProcess(benchmark::State& state, const std::vector<std::string>& arguments,
                       double* seconds = nullptr) {
    std::vector<char*> args;
    for (const std::string& a : arguments) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        state.SkipWithError("cannot start a process");
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError("a process failed");
        return false;
    }
    const double elapsed = std::chrono::duration<double>(end - start).count();
    if (seconds)
        *seconds += elapsed;
    else
        state.SetIterationTime(elapsed);
    return true;
}

}  // namespace zelvan::bench
