// Version comparison runs for every item of every scan, sort and filter. These benchmarks measure
// it over a mix of texts as publishers write them, with the semantic-parse cache missing on every
// lookup (cold) and hitting on every lookup (warm), plus the text primitives underneath.
//
// Each iteration runs a whole sweep of comparisons; the "per_op" counter is the time of one
// comparison (or one primitive call) and "allocs_per_op" the heap allocations it made.
//
// The VersionSort benchmarks sort 10,000 mixed texts: with derived keys, with the comparator
// called on the texts themselves (the parse cache holds 512 texts, so it misses at almost every
// step), and, as the baseline, a plain sort of the same texts as byte strings.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Sources/AppVersionSort.h"
#include "Veltrane/Vendors/VendorText.h"

#include "bench/AllocationCounter.h"

using bench::allocationCount;

namespace {

using veltrane::AppVersionComparator;
using veltrane::SemanticAppVersion;
using veltrane::SemanticAppVersionParseCache;

// A deterministic mix of distinct version texts in the proportions update sources produce them.
std::vector<std::string> makeVersionTexts(std::size_t count) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const garbage[] = {"latest", "", "nightly", "v1.2", "stable", "N/A"};
    static const char* const words[] = {"alpha", "beta", "rc"};
    std::mt19937 random(42);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> small(0, 20);
    std::uniform_int_distribution<int> build(100, 99999);
    std::vector<std::string> texts;
    texts.reserve(count);
    std::size_t serial = 0;
    while (texts.size() < count) {
        const int k = kind(random);
        const std::string core = std::to_string(small(random)) + "." +
                                 std::to_string(small(random)) + "." + std::to_string(serial++);
        if (k < 40) {
            texts.push_back(core);
        } else if (k < 55) {
            texts.push_back(core + " (" + std::to_string(build(random)) + ")");
        } else if (k < 68) {
            texts.push_back(core + "-" + words[serial % 3] + "." + std::to_string(small(random)));
        } else if (k < 76) {
            texts.push_back(std::to_string(small(random)) + "." + std::to_string(serial++) + "b" +
                            std::to_string(small(random)));
        } else if (k < 81) {
            texts.push_back(std::to_string(1990 + serial % 1000) + months[serial % 12]);
            ++serial;
        } else if (k < 86) {
            texts.push_back(core + " Commit " + std::to_string(1000000 + build(random)) + "abc");
        } else if (k < 90) {
            texts.push_back(std::to_string(small(random)) + "." + std::to_string(serial++) +
                            " BETA" + std::to_string(small(random)));
        } else {
            texts.emplace_back(garbage[serial++ % 6]);
        }
    }
    return texts;
}

constexpr std::size_t mixSize = 4000;
constexpr std::size_t warmSetSize = 400; // fits the 512-entry cache

const std::vector<std::string>& mix() {
    static const auto texts = makeVersionTexts(mixSize);
    return texts;
}

void setPerOperationCounters(benchmark::State& state, std::size_t operationsPerIteration,
                             std::size_t allocations) {
    const auto operations =
        static_cast<double>(operationsPerIteration) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(operations));
    state.counters["per_op"] = benchmark::Counter(static_cast<double>(operationsPerIteration),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
    state.counters["allocs_per_op"] = static_cast<double>(allocations) / operations;
}

// Every lookup misses: text i is compared with text i + n/2, so between two uses of a text lie
// thousands of other texts and the first-in first-out cache has long evicted it. The cost
// includes parsing and storing.
void BM_CompareCold(benchmark::State& state) {
    const auto& texts = mix();
    SemanticAppVersionParseCache cache;
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (std::size_t index = 0; index < texts.size(); ++index) {
            benchmark::DoNotOptimize(AppVersionComparator::compare(
                texts[index], texts[(index + texts.size() / 2) % texts.size()], cache));
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}
BENCHMARK(BM_CompareCold);

// Every lookup hits: 400 distinct texts, all parsed before timing starts.
void BM_CompareWarm(benchmark::State& state) {
    const std::vector<std::string> texts(mix().begin(),
                                         mix().begin() + static_cast<std::ptrdiff_t>(warmSetSize));
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, texts.size() - 1);
    std::vector<std::pair<std::size_t, std::size_t>> pairs(mixSize);
    for (auto& pair : pairs) {
        pair = {pick(random), pick(random)};
    }
    SemanticAppVersionParseCache cache;
    for (const auto& [a, b] : pairs) {
        benchmark::DoNotOptimize(AppVersionComparator::compare(texts[a], texts[b], cache));
    }
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (const auto& [a, b] : pairs) {
            benchmark::DoNotOptimize(AppVersionComparator::compare(texts[a], texts[b], cache));
        }
    }
    setPerOperationCounters(state, pairs.size(), allocationCount.load() - before);
}
BENCHMARK(BM_CompareWarm);

// Only plain dotted versions, all cached: the commonest case of a scan.
void BM_CompareWarmPlainDotted(benchmark::State& state) {
    std::vector<std::string> texts;
    for (int index = 0; index < 300; ++index) {
        texts.push_back(std::to_string(index % 7) + "." + std::to_string(index % 13) + "." +
                        std::to_string(index));
    }
    SemanticAppVersionParseCache cache;
    for (const auto& text : texts) {
        benchmark::DoNotOptimize(cache.sharedParsedVersion(text));
    }
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (std::size_t index = 0; index < texts.size(); ++index) {
            benchmark::DoNotOptimize(AppVersionComparator::compare(
                texts[index], texts[(index * 31 + 5) % texts.size()], cache));
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}
BENCHMARK(BM_CompareWarmPlainDotted);

// Pre-release versions, all cached: both sides come from the cache on every comparison.
void BM_CompareWarmSemantic(benchmark::State& state) {
    static const char* const words[] = {"alpha", "beta", "rc"};
    std::vector<std::string> texts;
    for (int index = 0; index < 300; ++index) {
        texts.push_back("1." + std::to_string(index % 5) + ".0-" + words[index % 3] + "." +
                        std::to_string(index));
    }
    SemanticAppVersionParseCache cache;
    for (const auto& text : texts) {
        benchmark::DoNotOptimize(cache.sharedParsedVersion(text));
    }
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (std::size_t index = 0; index < texts.size(); ++index) {
            benchmark::DoNotOptimize(AppVersionComparator::compare(
                texts[index], texts[(index * 31 + 5) % texts.size()], cache));
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}
BENCHMARK(BM_CompareWarmSemantic);

constexpr std::size_t sortSize = 10000;

const std::vector<std::string>& sortMix() {
    static const auto texts = [] {
        auto made = makeVersionTexts(sortSize);
        std::shuffle(made.begin(), made.end(), std::mt19937(3));
        return made;
    }();
    return texts;
}

// Each iteration sorts a fresh copy; copying is part of every sort benchmark alike.
template <typename Sort>
void runSort(benchmark::State& state, Sort sort) {
    for (auto _ : state) {
        std::vector<std::string> texts = sortMix();
        sort(texts);
        benchmark::DoNotOptimize(texts.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(sortSize) * state.iterations());
}

void BM_VersionSort(benchmark::State& state) {
    runSort(state, [](std::vector<std::string>& texts) { veltrane::sortVersionTexts(texts); });
}
BENCHMARK(BM_VersionSort)->Unit(benchmark::kMillisecond);

// The same merge with the texts compared directly, through a cache of the usual size.
void BM_VersionSortComparingTexts(benchmark::State& state) {
    runSort(state, [](std::vector<std::string>& texts) {
        SemanticAppVersionParseCache cache;
        const auto order = veltrane::stableMergeOrder(texts.size(), [&](auto right, auto left) {
            return AppVersionComparator::compare(texts[right], texts[left], cache) ==
                   veltrane::ComparisonResult::orderedAscending;
        });
        std::vector<std::string> sorted;
        sorted.reserve(texts.size());
        for (const auto index : order) {
            sorted.push_back(std::move(texts[index]));
        }
        texts = std::move(sorted);
    });
}
BENCHMARK(BM_VersionSortComparingTexts)->Unit(benchmark::kMillisecond);

void BM_VersionSortBaseline(benchmark::State& state) {
    runSort(state, [](std::vector<std::string>& texts) { std::sort(texts.begin(), texts.end()); });
}
BENCHMARK(BM_VersionSortBaseline)->Unit(benchmark::kMillisecond);

// One cache hit on its own.
void BM_ParseCacheHit(benchmark::State& state) {
    const std::vector<std::string> texts(mix().begin(),
                                         mix().begin() + static_cast<std::ptrdiff_t>(warmSetSize));
    SemanticAppVersionParseCache cache;
    for (const auto& text : texts) {
        benchmark::DoNotOptimize(cache.sharedParsedVersion(text));
    }
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (const auto& text : texts) {
            benchmark::DoNotOptimize(cache.sharedParsedVersion(text));
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}
BENCHMARK(BM_ParseCacheHit);

void BM_BasicCompare(benchmark::State& state) {
    const auto& texts = mix();
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (std::size_t index = 0; index < texts.size(); ++index) {
            benchmark::DoNotOptimize(AppVersionComparator::basicCompare(
                texts[index], texts[(index + texts.size() / 2) % texts.size()]));
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}
BENCHMARK(BM_BasicCompare);

void BM_SemanticParse(benchmark::State& state) {
    const auto& texts = mix();
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (const auto& text : texts) {
            benchmark::DoNotOptimize(SemanticAppVersion::parse(text));
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}
BENCHMARK(BM_SemanticParse);

// The same parses with every pattern run, to show what the pre-checks save.
void BM_SemanticParseRunningEveryStep(benchmark::State& state) {
    const auto& texts = mix();
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (const auto& text : texts) {
            benchmark::DoNotOptimize(veltrane::detail::parseSemanticVersionRunningEveryStep(text));
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}
BENCHMARK(BM_SemanticParseRunningEveryStep);

template <typename Operation>
void runOverMix(benchmark::State& state, Operation operation) {
    const auto& texts = mix();
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (const auto& text : texts) {
            operation(text);
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}

void BM_CompareNumericComponents(benchmark::State& state) {
    const auto& texts = mix();
    std::size_t index = 0;
    runOverMix(state, [&](const std::string& text) {
        benchmark::DoNotOptimize(AppVersionComparator::compareNumericComponents(
            text, texts[(index++ * 17 + 1) % texts.size()]));
    });
}
BENCHMARK(BM_CompareNumericComponents);

void BM_NumericComponents(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) {
        benchmark::DoNotOptimize(veltrane::version_text::NumericComponents(text));
    });
}
BENCHMARK(BM_NumericComponents);

void BM_NormalizedDottedVersion(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) {
        benchmark::DoNotOptimize(veltrane::version_text::normalizedDottedVersion(text));
    });
}
BENCHMARK(BM_NormalizedDottedVersion);

void BM_VersionWithBuildLabels(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) {
        benchmark::DoNotOptimize(veltrane::version_text::versionWithBuildLabels(text));
    });
}
BENCHMARK(BM_VersionWithBuildLabels);

void BM_MonthStampValue(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) {
        benchmark::DoNotOptimize(veltrane::version_text::monthStampValue(text));
    });
}
BENCHMARK(BM_MonthStampValue);

void BM_TrimmedView(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) {
        benchmark::DoNotOptimize(veltrane::version_text::trimmedView(text));
    });
}
BENCHMARK(BM_TrimmedView);

void BM_HasNonASCIIDigit(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) {
        benchmark::DoNotOptimize(veltrane::hasNonASCIIDigit(text));
    });
}
BENCHMARK(BM_HasNonASCIIDigit);

} // namespace
