// The cost of running a trivial command through the runner (supervisor, reduced environment,
// capture, log lines) against a bare posix_spawn and wait of the same command.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "Veltrane/Services/ProcessCommand.h"

extern char** environ;

namespace {

using namespace veltrane;

constexpr const char* trivialCommand = "/bin/true";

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
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynchronousRunnerTrivialCommand)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BarePosixSpawn(benchmark::State& state) {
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
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarePosixSpawn)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
