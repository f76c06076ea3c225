// A task group's own cost: 2,000 children at width 8, handed back through next(), next to a
// baseline of eight plain threads that share the same work through an atomic counter. Both create
// their threads inside the timed loop, as a scan does once per run. The argument is the rounds of
// work per child: 16 is trivial (the group's overhead alone), 20,000 some tens of microseconds.
//
// "threads" is the number of distinct threads that ran the children in the last iteration.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Support/TaskGroup.h"

namespace {

constexpr std::size_t childCount = 2000;
constexpr std::size_t width = 8;

// Rounds of mixing the compiler cannot fold away.
std::uint64_t work(std::size_t index, std::int64_t rounds) {
    std::uint64_t value = index + 0x9E3779B97F4A7C15ULL;
    for (std::int64_t round = 0; round < rounds; ++round) {
        value ^= value >> 31;
        value *= 0xBF58476D1CE4E5B9ULL;
    }
    return value;
}

double distinctThreads(std::vector<std::thread::id> ids) {
    std::sort(ids.begin(), ids.end());
    return static_cast<double>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

void BM_TaskGroupChildren(benchmark::State& state) {
    const auto rounds = state.range(0);
    std::vector<std::thread::id> ranOn(childCount);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        veltrane::TaskGroup<std::uint64_t> group(width, std::stop_token{});
        for (std::size_t i = 0; i < childCount; ++i) {
            group.spawn([i, rounds, &ranOn] {
                ranOn[i] = std::this_thread::get_id();
                return work(i, rounds);
            });
        }
        while (auto result = group.next()) {
            sum += result->value();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["threads"] = distinctThreads(ranOn);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(childCount));
}
BENCHMARK(BM_TaskGroupChildren)->Arg(16)->Arg(20'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BaselineEightThreadLoop(benchmark::State& state) {
    const auto rounds = state.range(0);
    std::vector<std::thread::id> ranOn(childCount);
    std::vector<std::uint64_t> results(childCount);
    for (auto _ : state) {
        std::atomic<std::size_t> nextIndex{0};
        {
            std::vector<std::jthread> threads;
            threads.reserve(width);
            for (std::size_t t = 0; t < width; ++t) {
                threads.emplace_back([&] {
                    for (std::size_t i = nextIndex++; i < childCount; i = nextIndex++) {
                        ranOn[i] = std::this_thread::get_id();
                        results[i] = work(i, rounds);
                    }
                });
            }
        }
        std::uint64_t sum = 0;
        for (const auto value : results) {
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["threads"] = distinctThreads(ranOn);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(childCount));
}
BENCHMARK(BM_BaselineEightThreadLoop)
    ->Arg(16)
    ->Arg(20'000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
