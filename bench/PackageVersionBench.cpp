// Package version orderings run over every package row of every scan: thousands of
// installed/latest pairs per pass. These benchmarks parse both texts of a pair and compare them,
// as the update-availability rule does, over a mix of texts as each ecosystem writes them, and
// also compare already parsed values, as a sort does.
//
// Each iteration runs a whole sweep of pairs; "per_op" is the time of one parse-and-compare (or
// one comparison) of a pair and "allocs_per_op" the heap allocations it made.

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Packages/ComposerVersion.h"
#include "Veltrane/Packages/GoPackageVersion.h"
#include "Veltrane/Packages/NPMVersion.h"
#include "Veltrane/Packages/PythonPackageVersion.h"

#include "bench/AllocationCounter.h"

using bench::allocationCount;

namespace {

using namespace veltrane;

constexpr std::size_t mixSize = 4000;

class Mix {
public:
    explicit Mix(unsigned seed)
        : random_(seed) {}

    int percent() { return std::uniform_int_distribution<int>(0, 99)(random_); }
    std::string number(int maximum) {
        return std::to_string(std::uniform_int_distribution<int>(0, maximum)(random_));
    }
    std::string core() { return number(5) + "." + number(30) + "." + number(40); }
    std::string hex(std::size_t count) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        for (std::size_t index = 0; index < count; ++index) {
            text += digits[std::uniform_int_distribution<int>(0, 15)(random_)];
        }
        return text;
    }

private:
    std::mt19937 random_;
};

const std::vector<std::string>& npmTexts() {
    static const auto texts = [] {
        static const char* const labels[] = {"alpha", "beta", "rc", "next"};
        Mix mix(1);
        std::vector<std::string> result;
        while (result.size() < mixSize) {
            const int k = mix.percent();
            if (k < 72) {
                result.push_back(mix.core());
            } else if (k < 92) {
                result.push_back(mix.core() + "-" + labels[k % 4] + "." + mix.number(20));
            } else if (k < 97) {
                result.push_back(mix.core() + "+build." + mix.number(999));
            } else {
                result.push_back("v" + mix.core()); // not a version
            }
        }
        return result;
    }();
    return texts;
}

const std::vector<std::string>& goTexts() {
    static const auto texts = [] {
        Mix mix(2);
        std::vector<std::string> result;
        while (result.size() < mixSize) {
            const int k = mix.percent();
            if (k < 60) {
                result.push_back("v" + mix.core());
            } else if (k < 72) {
                result.push_back("v" + mix.core() + "-rc." + mix.number(5));
            } else if (k < 90) {
                result.push_back("v0.0.0-2024" + mix.number(8) + "1" + mix.number(9) + "0000000-" +
                                 mix.hex(12));
            } else if (k < 98) {
                result.push_back("v" + mix.number(9) + ".0.0+incompatible");
            } else {
                result.emplace_back("(devel)"); // not a version
            }
        }
        return result;
    }();
    return texts;
}

const std::vector<std::string>& pythonTexts() {
    static const auto texts = [] {
        static const char* const pre[] = {"a", "b", "rc"};
        Mix mix(3);
        std::vector<std::string> result;
        while (result.size() < mixSize) {
            const int k = mix.percent();
            if (k < 58) {
                result.push_back(mix.core());
            } else if (k < 68) {
                result.push_back(mix.number(30) + "." + mix.number(40));
            } else if (k < 78) {
                result.push_back(mix.core() + pre[k % 3] + mix.number(4));
            } else if (k < 85) {
                result.push_back(mix.core() + ".post" + mix.number(3));
            } else if (k < 90) {
                result.push_back(mix.core() + ".dev" + mix.number(9));
            } else if (k < 95) {
                result.push_back(mix.core() + "+cu12" + mix.number(4));
            } else if (k < 97) {
                result.push_back("1!" + mix.core());
            } else if (k < 99) {
                result.push_back("20" + mix.number(24) + "." + mix.number(12) + "." +
                                 mix.number(28)); // calendar versions
            } else {
                result.emplace_back("unknown"); // not a version
            }
        }
        return result;
    }();
    return texts;
}

const std::vector<std::string>& composerTexts() {
    static const auto texts = [] {
        Mix mix(4);
        std::vector<std::string> result;
        while (result.size() < mixSize) {
            const int k = mix.percent();
            if (k < 68) {
                result.push_back(mix.core());
            } else if (k < 83) {
                result.push_back("v" + mix.core());
            } else if (k < 93) {
                result.push_back(mix.number(5) + "." + mix.number(30));
            } else if (k < 97) {
                result.push_back(mix.core() + "." + mix.number(9));
            } else {
                result.emplace_back("dev-main"); // not a version
            }
        }
        return result;
    }();
    return texts;
}

// Pairs text i with a distant text, so that neither side is in a cache line of the last pair.
std::size_t partner(std::size_t index, std::size_t count) {
    return (index * 7 + count / 2) % count;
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

// Parse both texts of every pair and ask whether the second is newer; texts that do not parse
// give "no update".
template <class Newer>
void runParseCompare(benchmark::State& state, const std::vector<std::string>& texts,
                     Newer isNewer) {
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (std::size_t index = 0; index < texts.size(); ++index) {
            benchmark::DoNotOptimize(isNewer(texts[index], texts[partner(index, texts.size())]));
        }
    }
    setPerOperationCounters(state, texts.size(), allocationCount.load() - before);
}

// Compare already parsed values pairwise.
template <class Version, class Parse>
void runCompareParsed(benchmark::State& state, const std::vector<std::string>& texts, Parse parse) {
    std::vector<Version> versions;
    for (const auto& text : texts) {
        if (auto version = parse(text)) {
            versions.push_back(std::move(*version));
        }
    }
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (std::size_t index = 0; index < versions.size(); ++index) {
            benchmark::DoNotOptimize(versions[index] < versions[partner(index, versions.size())]);
        }
    }
    setPerOperationCounters(state, versions.size(), allocationCount.load() - before);
}

void BM_ComposerParseCompare(benchmark::State& state) {
    runParseCompare(state, composerTexts(),
                    [](const std::string& installed, const std::string& latest) {
                        return isNewerComposerVersion(latest, installed);
                    });
}
BENCHMARK(BM_ComposerParseCompare);

void BM_NPMParseCompare(benchmark::State& state) {
    runParseCompare(state, npmTexts(), [](const std::string& installed, const std::string& latest) {
        const auto a = NPMVersion::parse(installed);
        const auto b = a ? NPMVersion::parse(latest) : std::nullopt;
        return a && b && *a < *b;
    });
}
BENCHMARK(BM_NPMParseCompare);

// The same question read in place, without building owned values.
void BM_NPMTextParseCompare(benchmark::State& state) {
    runParseCompare(state, npmTexts(), [](const std::string& installed, const std::string& latest) {
        const auto a = NPMVersionText::parse(installed);
        const auto b = a ? NPMVersionText::parse(latest) : std::nullopt;
        return a && b && *a < *b;
    });
}
BENCHMARK(BM_NPMTextParseCompare);

void BM_GoParseCompare(benchmark::State& state) {
    runParseCompare(state, goTexts(), [](const std::string& installed, const std::string& latest) {
        const auto a = GoPackageVersion::parse(installed);
        const auto b = a ? GoPackageVersion::parse(latest) : std::nullopt;
        return a && b && *a < *b;
    });
}
BENCHMARK(BM_GoParseCompare);

void BM_PythonParseCompare(benchmark::State& state) {
    runParseCompare(state, pythonTexts(),
                    [](const std::string& installed, const std::string& latest) {
                        const auto a = PythonPackageVersion::parse(installed);
                        const auto b = a ? PythonPackageVersion::parse(latest) : std::nullopt;
                        return a && b && *a < *b;
                    });
}
BENCHMARK(BM_PythonParseCompare);

void BM_NPMCompareParsed(benchmark::State& state) {
    runCompareParsed<NPMVersion>(state, npmTexts(),
                                 [](const std::string& text) { return NPMVersion::parse(text); });
}
BENCHMARK(BM_NPMCompareParsed);

void BM_GoCompareParsed(benchmark::State& state) {
    runCompareParsed<GoPackageVersion>(
        state, goTexts(), [](const std::string& text) { return GoPackageVersion::parse(text); });
}
BENCHMARK(BM_GoCompareParsed);

void BM_PythonCompareParsed(benchmark::State& state) {
    runCompareParsed<PythonPackageVersion>(state, pythonTexts(), [](const std::string& text) {
        return PythonPackageVersion::parse(text);
    });
}
BENCHMARK(BM_PythonCompareParsed);

} // namespace
