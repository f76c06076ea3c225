// The version text rules of the inventory model run for every item whenever the list is built,
// filtered or sorted. These benchmarks run each rule over a mix of version texts as sources write
// them (plain and padded dotted versions, builds in parentheses, cask "version,build" texts,
// pre-release suffixes, four-part product versions, date versions, words) and report the time of
// one call ("per_op") and the heap allocations it made ("allocs_per_op").

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Model/VersionTextPrimitives.h"

#include "bench/AllocationCounter.h"

using bench::allocationCount;

namespace {

constexpr std::size_t mixSize = 2000;

// A deterministic mix of version texts in the proportions an inventory holds them.
std::vector<std::string> makeVersionTexts() {
    static const char* const words[] = {"beta", "rc", "alpha", "preview"};
    static const char* const garbage[] = {"latest", "", "  ", "Unknown", "nightly", "-"};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> small(0, 30);
    std::uniform_int_distribution<int> build(100, 99999);
    std::vector<std::string> texts;
    texts.reserve(mixSize);
    while (texts.size() < mixSize) {
        const int k = kind(random);
        const std::string core = std::to_string(small(random)) + "." +
                                 std::to_string(small(random)) + "." +
                                 std::to_string(small(random));
        if (k < 35) {
            texts.push_back(core);
        } else if (k < 45) {
            texts.push_back(" " + core + "\n");
        } else if (k < 57) {
            texts.push_back(core + " (" + std::to_string(build(random)) + ")");
        } else if (k < 67) {
            texts.push_back(core + "," + std::to_string(build(random)));
        } else if (k < 77) {
            texts.push_back(core + "-" + words[k % 4] + "." + std::to_string(small(random)));
        } else if (k < 84) {
            texts.push_back(std::to_string(100 + small(random)) + ".0." +
                            std::to_string(build(random)) + "." + std::to_string(small(random)));
        } else if (k < 90) {
            texts.push_back("2024." + std::to_string(1 + small(random) % 12) + "." +
                            std::to_string(1 + small(random)));
        } else if (k < 94) {
            texts.push_back(std::to_string(small(random)) + "." + std::to_string(small(random)) +
                            "b" + std::to_string(small(random)));
        } else {
            texts.emplace_back(garbage[k % 6]);
        }
    }
    return texts;
}

const std::vector<std::string>& mix() {
    static const auto texts = makeVersionTexts();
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

// Runs `rule` on every text of the mix per iteration.
template <class Rule>
void runOverMix(benchmark::State& state, Rule rule) {
    const auto& texts = mix();
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (const auto& text : texts) {
            benchmark::DoNotOptimize(rule(text));
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}

// Runs `rule` on pairs of texts of the mix (each with a neighbour further on) per iteration.
template <class Rule>
void runOverPairs(benchmark::State& state, Rule rule) {
    const auto& texts = mix();
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (std::size_t index = 0; index < texts.size(); ++index) {
            benchmark::DoNotOptimize(rule(texts[index], texts[(index * 7 + 3) % texts.size()]));
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}

void BM_VersionNumberRuns(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) { return veltrane::versionNumberRuns(text); });
}
BENCHMARK(BM_VersionNumberRuns);

void BM_NormalizedNumberRuns(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) { return veltrane::normalizedNumberRuns(text); });
}
BENCHMARK(BM_NormalizedNumberRuns);

void BM_NumericVersionComponents(benchmark::State& state) {
    runOverMix(state,
               [](const std::string& text) { return veltrane::numericVersionComponents(text); });
}
BENCHMARK(BM_NumericVersionComponents);

void BM_VersionPrefixBeforeQualifier(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) {
        return veltrane::versionPrefixBeforeQualifier(text);
    });
}
BENCHMARK(BM_VersionPrefixBeforeQualifier);

void BM_LooksLikeDate(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) { return veltrane::looksLikeDate(text); });
}
BENCHMARK(BM_LooksLikeDate);

void BM_TrimmedVersionBeforeComma(benchmark::State& state) {
    runOverMix(state,
               [](const std::string& text) { return veltrane::trimmedVersionBeforeComma(text); });
}
BENCHMARK(BM_TrimmedVersionBeforeComma);

void BM_HasNonBlankText(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) { return veltrane::hasNonBlankText(text); });
}
BENCHMARK(BM_HasNonBlankText);

void BM_TrimmedNonBlank(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) { return veltrane::trimmedNonBlank(text); });
}
BENCHMARK(BM_TrimmedNonBlank);

void BM_DiffersOnlyInLastRun(benchmark::State& state) {
    runOverPairs(state, [](const std::string& a, const std::string& b) {
        return veltrane::differsOnlyInLastRun(a, b);
    });
}
BENCHMARK(BM_DiffersOnlyInLastRun);

void BM_SharesVersionFamily(benchmark::State& state) {
    runOverPairs(state, [](const std::string& a, const std::string& b) {
        return veltrane::sharesVersionFamily(a, b);
    });
}
BENCHMARK(BM_SharesVersionFamily);

void BM_HomebrewCaskRevision(benchmark::State& state) {
    // Half the pairs are a cask text with its own installed version, as a cask row holds them.
    runOverPairs(state, [](const std::string& a, const std::string& b) {
        const std::string_view installed =
            a.size() % 2 == 0 ? std::string_view(a).substr(0, a.find(',')) : std::string_view(b);
        return veltrane::homebrewCaskRevision(a, installed);
    });
}
BENCHMARK(BM_HomebrewCaskRevision);

// The classifier every source runs on a version it reports (no label, no channel).
void BM_InferReleaseChannel(benchmark::State& state) {
    runOverMix(state, [](const std::string& text) {
        return veltrane::inferReleaseChannel(text, std::nullopt, std::nullopt,
                                             veltrane::AppReleaseChannel::stable);
    });
}
BENCHMARK(BM_InferReleaseChannel);

} // namespace
