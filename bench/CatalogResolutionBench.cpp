// Catalog resolution runs once per installed application on every scan, against every entry the
// catalog sources returned. A scan of 2,000 applications against 5,000 entries must cost little
// more per item than finding the item's own entries; the baseline is exactly that lookup.
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Catalog/CatalogResolution.h"

namespace {

using veltrane::AppInventoryItem;
using veltrane::CatalogEntriesByKey;
using veltrane::CatalogEntry;
using veltrane::InstalledArtifact;

constexpr std::size_t itemCount = 2000;
constexpr std::size_t catalogEntryCount = 5000;
constexpr std::size_t entriesPerApplication = 2;

struct Inventory {
    CatalogEntriesByKey catalog;
    std::vector<std::string> bundleIdentifiers;
    std::vector<std::string> paths;
    std::vector<InstalledArtifact> artifacts;
};

std::string bundleIdentifierOf(std::size_t index) {
    return "com.example.app" + std::to_string(index);
}

// Per application a hosted entry with a download and a Homebrew cask entry; every second cask
// confirms the installation, so both the ownership and the coalescing paths run.
const Inventory& inventory() {
    static const Inventory data = [] {
        Inventory built;
        const std::size_t applications = catalogEntryCount / entriesPerApplication;
        for (std::size_t index = 0; index < applications; ++index) {
            const std::string identifier = bundleIdentifierOf(index);
            CatalogEntry hosted;
            hosted.provider = CatalogEntry::Provider::hosted;
            hosted.bundleIdentifier = identifier;
            hosted.updateChannel = AppInventoryItem::UpdateChannel::direct;
            hosted.latestVersion = "2." + std::to_string(index % 10);
            hosted.updateDownloadURL =
                *veltrane::URL::fromString("https://example.com/" + identifier + ".zip");
            CatalogEntry cask;
            cask.provider = CatalogEntry::Provider::homebrewCask;
            cask.bundleIdentifier = identifier;
            cask.updateChannel = AppInventoryItem::UpdateChannel::homebrewCask;
            cask.latestVersion = hosted.latestVersion;
            cask.homebrewCaskToken = "app" + std::to_string(index);
            cask.homebrewCaskVersion = "1.0";
            cask.confirmsHomebrewCaskInstallation = index % 2 == 0;
            built.catalog[identifier] = {std::move(hosted), std::move(cask)};
        }
        for (std::size_t index = 0; index < itemCount; ++index) {
            const std::string identifier = bundleIdentifierOf(index);
            const std::string path = "/Applications/App" + std::to_string(index) + ".app";
            built.bundleIdentifiers.push_back(identifier);
            built.paths.push_back(path);
            built.artifacts.push_back(InstalledArtifact::fromValues(
                identifier, path,
                veltrane::InstalledApplicationIdentity{identifier, "direct", {}, {}},
                std::set<std::string>{"arm64"}, "1.0", "100"));
        }
        return built;
    }();
    return data;
}

void BM_ResolveCatalogEntries(benchmark::State& state) {
    const Inventory& data = inventory();
    const veltrane::CatalogResolver resolver;
    for (auto _ : state) {
        for (std::size_t index = 0; index < itemCount; ++index) {
            benchmark::DoNotOptimize(resolver.resolveCatalogUpdate(
                data.artifacts[index], AppInventoryItem::Source::direct,
                data.bundleIdentifiers[index], std::nullopt, data.paths[index], std::nullopt,
                std::nullopt, data.catalog));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(itemCount));
}
BENCHMARK(BM_ResolveCatalogEntries)->Unit(benchmark::kMillisecond);

// Baseline: finding each item's entries in the same catalog.
void BM_LookUpCatalogEntries(benchmark::State& state) {
    const Inventory& data = inventory();
    for (auto _ : state) {
        for (std::size_t index = 0; index < itemCount; ++index) {
            const auto found = data.catalog.find(data.bundleIdentifiers[index]);
            benchmark::DoNotOptimize(found == data.catalog.end() ? nullptr : &found->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(itemCount));
}
BENCHMARK(BM_LookUpCatalogEntries)->Unit(benchmark::kMillisecond);

} // namespace
