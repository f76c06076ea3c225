// One race of a short task against a far deadline (the common case of the local inspection and the
// update-source enrichment): the shared runWithDeadline next to a baseline written out by hand the
// way each phase raced its deadline on its own (promise, start gate, two single-child groups).
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/OneShot.h"
#include "Veltrane/Support/RunWithDeadline.h"
#include "Veltrane/Support/StartGate.h"
#include "Veltrane/Support/TaskGroup.h"

namespace {

using Value = std::vector<int>;

constexpr auto kDeadline = std::chrono::hours(1);

Value work() {
    return Value(64, 7);
}

std::optional<Value> baselineRace(const std::stop_token& stop) {
    const veltrane::Clock& clock = veltrane::systemClock();
    auto promise = std::make_shared<veltrane::OneShot<std::optional<Value>>>();
    auto gate = std::make_shared<veltrane::StartGate>();
    veltrane::TaskGroup<void> task(1, std::stop_token{});
    task.spawn([promise, gate](std::stop_token token) {
        try {
            gate->wait(token);
        } catch (...) {
            return;
        }
        promise->resolve(work());
    });
    veltrane::TaskGroup<void> deadline(1, std::stop_token{});
    deadline.spawn([promise, gate, &clock](std::stop_token token) {
        try {
            gate->wait(token);
        } catch (...) {
            return;
        }
        if (clock.sleep(kDeadline, token)) {
            promise->resolve(std::nullopt);
        }
    });
    gate->open();
    std::optional<Value> result;
    {
        std::stop_callback onCancel(stop, [&] {
            gate->fail(std::make_exception_ptr(veltrane::CancellationError()));
            promise->resolve(std::nullopt);
        });
        result = *promise->wait();
    }
    task.requestStop();
    deadline.requestStop();
    task.abandon();
    return result;
}

void BM_BaselineHandWrittenRace(benchmark::State& state) {
    for (auto _ : state) {
        auto result = baselineRace({});
        if (!result) {
            state.SkipWithError("the task did not win");
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BaselineHandWrittenRace)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RunWithDeadline(benchmark::State& state) {
    const veltrane::Clock& clock = veltrane::systemClock();
    for (auto _ : state) {
        auto result = veltrane::runWithDeadline(
            [](std::stop_token) { return std::optional<Value>(work()); },
            [&clock](const std::stop_token& stop) { (void)clock.sleep(kDeadline, stop); }, {});
        if (!result.value) {
            state.SkipWithError("the task did not win");
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RunWithDeadline)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
