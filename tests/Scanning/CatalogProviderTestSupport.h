#pragma once

// A catalog provider whose lookup a test scripts: it can answer at once, throw, or block until the
// test releases it (honouring or ignoring stop), and it tells the test when a lookup has begun.

#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/OneShot.h"

namespace veltrane::testing {

class ScriptedCatalogProvider final : public CatalogProvider {
public:
    using Answer = std::function<CatalogLookupOutcome(const std::vector<AppInventoryItem>&,
                                                      const std::stop_token&)>;

    ScriptedCatalogProvider(std::string displayName, Answer answer,
                            std::string typeName = "ScriptedCatalogProvider",
                            std::string family = "Publisher Feeds")
        : displayName_(std::move(displayName))
        , typeName_(std::move(typeName))
        , family_(std::move(family))
        , answer_(std::move(answer)) {}

    [[nodiscard]] CatalogLookupOutcome lookupEntries(const std::vector<AppInventoryItem>& items,
                                                     CatalogMetadataRefreshPolicy policy,
                                                     std::stop_token stop) const override {
        lastPolicy = policy;
        lastItems = items;
        ++calls;
        started.resolve(true);
        return answer_(items, stop);
    }
    [[nodiscard]] std::string displayName() const override { return displayName_; }
    [[nodiscard]] std::string sourceFamilyName() const override { return family_; }
    [[nodiscard]] CatalogProviderAutomaticNetworkScope automaticNetworkScope() const override {
        return CatalogProviderAutomaticNetworkScope::directPublisher;
    }
    [[nodiscard]] Entries entries(const std::vector<AppInventoryItem>& items,
                                  std::stop_token stop) const override {
        return lookupEntries(items, CatalogMetadataRefreshPolicy::useCache, std::move(stop))
            .entries;
    }
    [[nodiscard]] std::string_view typeName() const override { return typeName_; }

    // Written by the lookup thread; read by the test after the lookup is over.
    mutable std::optional<CatalogMetadataRefreshPolicy> lastPolicy;
    mutable std::vector<AppInventoryItem> lastItems;
    mutable std::atomic<int> calls{0};
    mutable OneShot<bool> started;

private:
    std::string displayName_;
    std::string typeName_;
    std::string family_;
    Answer answer_;
};

// Answers `outcome` at once.
inline ScriptedCatalogProvider::Answer answering(CatalogLookupOutcome outcome) {
    return [outcome](const auto&, const auto&) { return outcome; };
}

// Blocks until `release` is resolved (ignoring stop), then answers `outcome`.
inline ScriptedCatalogProvider::Answer answeringAfter(const OneShot<bool>& release,
                                                      CatalogLookupOutcome outcome) {
    return [&release, outcome](const auto&, const auto&) {
        (void)release.wait();
        return outcome;
    };
}

// Blocks until stopped, then throws CancellationError as a cooperative provider does.
inline ScriptedCatalogProvider::Answer answeringOnlyWhenStopped() {
    return [](const auto&, const std::stop_token& stop) -> CatalogLookupOutcome {
        OneShot<bool> never;
        (void)never.wait(stop);
        throw CancellationError();
    };
}

inline CatalogEntry catalogEntryFor(const std::string& bundleIdentifier,
                                    const std::string& version = "2.0") {
    CatalogEntry entry;
    entry.bundleIdentifier = bundleIdentifier;
    entry.latestVersion = version;
    return entry;
}

} // namespace veltrane::testing
