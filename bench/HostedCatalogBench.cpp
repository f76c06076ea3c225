// Every scan cuts the installed applications into hosted catalog requests: batch building encodes
// a trial body for each identifier it adds, so its cost is measured against the least any client
// pays, encoding the same identifiers once as a plain JSON array.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Support/JSON.h"

namespace {

using namespace veltrane;

constexpr std::size_t itemCount = 2000;

struct Lookup {
    std::vector<std::string> bundleIdentifiers;
    std::vector<HostedCatalogApplicationIdentity> identities;
};

// 2,000 realistic identifiers, four in five of them signed (one identity each, a fifth of those
// with both architectures).
const Lookup& lookup() {
    static const Lookup value = [] {
        Lookup made;
        for (std::size_t index = 0; index < itemCount; ++index) {
            std::string identifier = "com.publisher" + std::to_string(index % 97) + ".Application" +
                                     std::to_string(index);
            if (index % 5 != 0) {
                made.identities.push_back(
                    {identifier, "ABCDE" + std::to_string(10000 + index % 90000), std::nullopt,
                     index % 5 == 1 ? std::optional(std::vector<std::string>{"arm64", "x86_64"})
                                    : std::optional(std::vector<std::string>{"arm64"})});
            }
            made.bundleIdentifiers.push_back(std::move(identifier));
        }
        return made;
    }();
    return value;
}

std::shared_ptr<const HostedCatalogProvider> provider() {
    HostedCatalogProvider::Configuration configuration(
        *URL::fromString("https://catalog.example.com/v1/catalog/lookup"));
    configuration.architecture = VeltraneArchitecture::arm64;
    configuration.systemVersion = "15.2.0";
    return std::make_shared<const HostedCatalogProvider>(std::move(configuration));
}

void BM_HostedRequestsForItems(benchmark::State& state) {
    const auto hosted = provider();
    const Lookup& input = lookup();
    const auto identities = mergedApplicationIdentities(input.identities);
    std::size_t batches = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto built =
            hosted->makeLookupBatches(input.bundleIdentifiers, identities, std::nullopt);
        for (const auto& batch : built.batches) {
            auto request = hosted->makeLookupRequest(batch, false, 8);
            bytes += request.second.size();
            benchmark::DoNotOptimize(request);
        }
        batches += built.batches.size();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(itemCount));
    state.counters["batches/s"] =
        benchmark::Counter(static_cast<double>(batches), benchmark::Counter::kIsRate);
    state.counters["bytes/lookup"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HostedRequestsForItems)->Unit(benchmark::kMillisecond);

// Baseline: the same identifiers encoded once, as one array.
void BM_PlainIdentifierArray(benchmark::State& state) {
    const Lookup& input = lookup();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string body = serializeJSON(JSON(input.bundleIdentifiers));
        bytes += body.size();
        benchmark::DoNotOptimize(body);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(itemCount));
    state.counters["bytes/lookup"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainIdentifierArray)->Unit(benchmark::kMillisecond);

} // namespace
