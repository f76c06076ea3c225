// The vendor release rules judge every candidate entry of every inventoried item in every scan.
// These benchmarks run the whole rule sequence over a mix of items (most of other publishers,
// some of the publishers with rules of their own, some Homebrew casks) and, as the baseline, the
// plain offer comparison the sequence ends in, on the same items. "per_op" is the time of one
// judgement and "allocs_per_op" the heap allocations it made.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Catalog/VendorReleaseRules.h"
#include "Veltrane/Sources/AppVersionComparator.h"

#include "bench/AllocationCounter.h"

using bench::allocationCount;

namespace {

using veltrane::AppInventoryItem;
using veltrane::CatalogEntry;

struct Judgement {
    AppInventoryItem::UpdateChannel channel;
    std::string bundleIdentifier;
    std::string installedVersion;
    std::string installedBuild;
    std::optional<CatalogEntry> entry;
};

std::vector<Judgement> makeJudgements(std::size_t count) {
    static const char* const publishers[] = {"com.nekki.cascadeur",       "tv.parsec.www",
                                             "com.google.android.studio", "md.obsidian",
                                             "com.microsoft.OneDrive",    "com.brave.Browser"};
    std::vector<Judgement> judgements;
    judgements.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        Judgement judgement;
        CatalogEntry entry;
        const auto minor = std::to_string(index % 40);
        judgement.installedVersion = "3." + minor + ".1";
        judgement.installedBuild = std::to_string(3000 + index % 97);
        entry.latestVersion = "3." + minor + "." + std::to_string(index % 3);
        entry.latestBuild = std::to_string(3000 + index % 89);
        if (index % 10 == 0) {
            judgement.bundleIdentifier = publishers[(index / 10) % std::size(publishers)];
        } else {
            judgement.bundleIdentifier = "com.example.app" + std::to_string(index);
        }
        if (index % 4 == 0) {
            entry.provider = CatalogEntry::Provider::homebrewCask;
            entry.updateChannel = AppInventoryItem::UpdateChannel::homebrewCask;
            entry.homebrewCaskToken = "app" + std::to_string(index);
            entry.homebrewCaskVersion = *entry.latestVersion + "," + *entry.latestBuild;
            judgement.channel = AppInventoryItem::UpdateChannel::homebrewCask;
        } else {
            entry.updateChannel = AppInventoryItem::UpdateChannel::sparkle;
            judgement.channel = AppInventoryItem::UpdateChannel::sparkle;
        }
        judgement.entry = std::move(entry);
        judgements.push_back(std::move(judgement));
    }
    return judgements;
}

const std::vector<Judgement>& judgements() {
    static const std::vector<Judgement> all = makeJudgements(2000);
    return all;
}

void reportPerOperation(benchmark::State& state, std::size_t allocations) {
    const double operations =
        static_cast<double>(state.iterations()) * static_cast<double>(judgements().size());
    state.counters["per_op"] =
        benchmark::Counter(operations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_op"] = static_cast<double>(allocations) / operations;
}

void BM_VendorRuleUpdateStatus(benchmark::State& state) {
    const veltrane::VendorReleaseRuleConfiguration publishers{"FXFACTORY1", "OBSIDIAN01",
                                                              "BOOM3DTEAM"};
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (const auto& judgement : judgements()) {
            benchmark::DoNotOptimize(veltrane::vendorRuleUpdateStatus(
                publishers, judgement.channel, judgement.bundleIdentifier,
                judgement.installedVersion, judgement.installedBuild, judgement.entry));
        }
    }
    reportPerOperation(state, allocationCount.load() - before);
}
BENCHMARK(BM_VendorRuleUpdateStatus);

// Baseline: the generic offer comparison alone.
void BM_PlainOfferComparison(benchmark::State& state) {
    const std::size_t before = allocationCount.load();
    for (auto _ : state) {
        for (const auto& judgement : judgements()) {
            benchmark::DoNotOptimize(veltrane::AppVersionComparator::isNewerOffer(
                *judgement.entry->latestVersion, judgement.installedVersion,
                judgement.installedBuild));
        }
    }
    reportPerOperation(state, allocationCount.load() - before);
}
BENCHMARK(BM_PlainOfferComparison);

} // namespace

BENCHMARK_MAIN();
