// The cost of running a trivial command through the runner (its own process group, reduced
// environment, descriptors 0-2 only, capture, log lines, waiting for the group) against a bare
// posix_spawn and waitpid of the same command, in one run. The runner's figure over the bare one is
// the ratio to watch; the goal is at most 1.5.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "Veltrane/Services/ProcessCommand.h"

extern char** environ;

namespace {

using namespace veltrane;

constexpr const char* trivialCommand = "/bin/true";

void addRate(benchmark::State& state) {
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RunnerTrivialCommand(benchmark::State& state) {
    NullLogSink log;
    TimerThread timer;
    ProcessCommand runner(log, timer);
    const ProcessCommandRequest request(URL::fileURL(trivialCommand, false));
    for (auto _ : state) {
        const auto result = runner.run(request);
        if (result.terminationStatus != 0) {
            state.SkipWithError("the command failed");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    addRate(state);
}
BENCHMARK(BM_RunnerTrivialCommand)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SynchronousRunnerTrivialCommand(benchmark::State& state) {
    NullLogSink log;
    TimerThread timer;
    ProcessCommand runner(log, timer);
    ProcessCommandSynchronousRequest request(URL::fileURL(trivialCommand, false));
    request.timeout = 30;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runner.runSynchronously(request));
    }
    addRate(state);
}
BENCHMARK(BM_SynchronousRunnerTrivialCommand)->UseRealTime()->Unit(benchmark::kMillisecond);

// The baseline: the same command spawned and waited for, nothing else.
void BM_BarePosixSpawnAndWaitpid(benchmark::State& state) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, trivialCommand, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
    addRate(state);
}
BENCHMARK(BM_BarePosixSpawnAndWaitpid)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
