// Text helpers and regular expressions over the kind of texts a scan handles by the thousand:
// application names and version strings.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace {

constexpr std::size_t kItemCount = 4000;

std::vector<std::string> applicationNames() {
    const char* const first[] = {"Photo",  "Zettel", "Café",     "Äpfel", "Note", "Sound",
                                 "Résumé", "Pixel",  "Cloud",    "Mail",  "Über", "Stream",
                                 "Code",   "Task",   "Ångström", "Draw"};
    const char* const second[] = {"Studio", "Timer",  "Builder", "Forge",  "Deck",
                                  "Lab",    "Keeper", "Manager", "Viewer", "Sync"};
    std::vector<std::string> names;
    names.reserve(kItemCount);
    for (std::size_t i = 0; names.size() < kItemCount; ++i) {
        std::string name = std::string(first[i % std::size(first)]) + " " +
                           second[(i / std::size(first)) % std::size(second)];
        if (i % 3 == 0) {
            name += " " + std::to_string(i % 17 + 1);
        }
        if (i % 5 == 0) {
            name = "  " + name + "\n";
        }
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> versionStrings() {
    std::vector<std::string> versions;
    versions.reserve(kItemCount);
    for (std::size_t i = 0; versions.size() < kItemCount; ++i) {
        std::string version =
            std::to_string(i % 13) + "." + std::to_string(i % 29) + "." + std::to_string(i % 7);
        if (i % 4 == 0) {
            version += " (" + std::to_string(1000 + i) + ")";
        }
        if (i % 9 == 0) {
            version = "Version " + version + " beta";
        }
        versions.push_back(std::move(version));
    }
    return versions;
}

// One iteration handles every item; the reported time is per item.
template <typename Fn>
void overItems(benchmark::State& state, const std::vector<std::string>& items, Fn fn) {
    for (auto _ : state) {
        for (const std::string& item : items) {
            fn(item);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
}

void BM_LocalizedStandardCompare(benchmark::State& state) {
    const auto names = applicationNames();
    for (auto _ : state) {
        for (std::size_t i = 1; i < names.size(); ++i) {
            benchmark::DoNotOptimize(
                veltrane::text::localizedStandardCompare(names[i - 1], names[i]));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (names.size() - 1)));
}
BENCHMARK(BM_LocalizedStandardCompare);

void BM_LocalizedStandardCompareVersions(benchmark::State& state) {
    const auto versions = versionStrings();
    for (auto _ : state) {
        for (std::size_t i = 1; i < versions.size(); ++i) {
            benchmark::DoNotOptimize(
                veltrane::text::localizedStandardCompare(versions[i - 1], versions[i]));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (versions.size() - 1)));
}
BENCHMARK(BM_LocalizedStandardCompareVersions);

void BM_SortByLocalizedStandard(benchmark::State& state) {
    const auto names = applicationNames();
    for (auto _ : state) {
        auto copy = names;
        veltrane::text::sortByLocalizedStandard(
            copy, [](const std::string& s) -> const std::string& { return s; });
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_SortByLocalizedStandard)->Unit(benchmark::kMicrosecond);

void BM_TrimmedAscii(benchmark::State& state) {
    overItems(state, versionStrings(),
              [](const std::string& s) { benchmark::DoNotOptimize(veltrane::text::trimmed(s)); });
}
BENCHMARK(BM_TrimmedAscii);

void BM_TrimmedNames(benchmark::State& state) {
    overItems(state, applicationNames(),
              [](const std::string& s) { benchmark::DoNotOptimize(veltrane::text::trimmed(s)); });
}
BENCHMARK(BM_TrimmedNames);

void BM_LowercasedAscii(benchmark::State& state) {
    overItems(state, versionStrings(), [](const std::string& s) {
        benchmark::DoNotOptimize(veltrane::text::lowercased(s));
    });
}
BENCHMARK(BM_LowercasedAscii);

void BM_LowercasedNames(benchmark::State& state) {
    overItems(state, applicationNames(), [](const std::string& s) {
        benchmark::DoNotOptimize(veltrane::text::lowercased(s));
    });
}
BENCHMARK(BM_LowercasedNames);

void BM_ContainsIgnoringCaseAndDiacritics(benchmark::State& state) {
    overItems(state, applicationNames(), [](const std::string& s) {
        benchmark::DoNotOptimize(veltrane::text::containsIgnoringCaseAndDiacritics(s, "studio"));
    });
}
BENCHMARK(BM_ContainsIgnoringCaseAndDiacritics);

void BM_RegexFirstMatchVersion(benchmark::State& state) {
    const veltrane::Regex regex(R"((\d+)\.(\d+)(?:\.(\d+))?)");
    overItems(state, versionStrings(),
              [&](const std::string& s) { benchmark::DoNotOptimize(regex.firstMatch(s)); });
}
BENCHMARK(BM_RegexFirstMatchVersion);

void BM_RegexMatchesEntirely(benchmark::State& state) {
    const veltrane::Regex regex(R"([0-9]+(?:\.[0-9]+)*)");
    overItems(state, versionStrings(),
              [&](const std::string& s) { benchmark::DoNotOptimize(regex.matchesEntirely(s)); });
}
BENCHMARK(BM_RegexMatchesEntirely);

void BM_RegexReplacing(benchmark::State& state) {
    const veltrane::Regex regex(R"(\s*\(\d+\)$)");
    overItems(state, versionStrings(), [&](const std::string& s) {
        benchmark::DoNotOptimize(regex.replacingMatches(s, ""));
    });
}
BENCHMARK(BM_RegexReplacing);

void BM_RegexCaseInsensitiveNames(benchmark::State& state) {
    veltrane::Regex::Options options;
    options.caseInsensitive = true;
    const veltrane::Regex regex("\\b(?:studio|über)\\b", options);
    overItems(state, applicationNames(),
              [&](const std::string& s) { benchmark::DoNotOptimize(regex.matches(s)); });
}
BENCHMARK(BM_RegexCaseInsensitiveNames);

} // namespace
