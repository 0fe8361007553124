// From process start to the main window filled over the demo database and first
// painted (offscreen), against two stand-alone programs started as processes in the same
// run: one that links Qt Widgets alone and shows and paints an empty QMainWindow, and one
// that does the program's start-up work once each, minimally (startup_same_work.cpp).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string probe;
std::string bare;
std::string sameWork;
std::string configPath;

void runProbe(benchmark::State& state, const std::string& program, const std::string& argument) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        std::vector<char*> args{const_cast<char*>(program.c_str()),
                                const_cast<char*>(argument.c_str()), nullptr};
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ) != 0) {
            state.SkipWithError("cannot start the probe");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the probe failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_Bare(benchmark::State& state) {
    runProbe(state, bare, "bare");
}
void BM_SameWork(benchmark::State& state) {
    runProbe(state, sameWork, configPath);
}
void BM_MainWindow(benchmark::State& state) {
    runProbe(state, probe, configPath);
}

}  // namespace

int main(int argc, char** argv) {
    // startup_bench PROBE BARE_WINDOW SAME_WORK CONFIG [benchmark options]
    if (argc < 5) return 2;
    probe = argv[1];
    bare = argv[2];
    sameWork = argv[3];
    configPath = argv[4];
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::RegisterBenchmark("startup/bare", BM_Bare)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup/same_work", BM_SameWork)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup/zelvan", BM_MainWindow)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    int rest = argc - 4;
    argv[4] = argv[0];
    benchmark::Initialize(&rest, argv + 4);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
