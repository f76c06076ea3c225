#pragma once

// The catalog-lookup step of a scan: every catalog provider asked at once about a list of
// inventory items, their answers merged into the entries found per key, the failures of the
// providers that could not answer, and per bundle identifier and provider the message to show
// where a provider could give no evidence.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ScanProgress.h"
#include "Veltrane/Scanning/CatalogProviderLookup.h"
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Support/MainExecutor.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

namespace veltrane {

// What one lookup run found.
struct CatalogProviderLookupSummary {
    // By the key under which a provider returned the entry (exactly, not case-folded): at most
    // one entry per provider, in provider order, each naming only its own provider as evidence.
    std::map<std::string, std::vector<CatalogEntry>> catalogEntriesByBundleIdentifier;
    // In provider order: every result that is not cancelled and carries a failure.
    std::vector<ScanProviderFailure> providerFailures;
    // Lower-cased bundle identifier -> provider identifier -> message.
    std::map<std::string, std::map<std::string, std::string>> lookupFailuresByBundleAndProvider;

    bool operator==(const CatalogProviderLookupSummary&) const = default;
};

inline constexpr std::string_view catalogsCheckedTitle = "Catalogs Checked";
inline constexpr std::string_view installedSourcesCheckedTitle = "Installed Sources Checked";

inline constexpr std::uint64_t standardCatalogProviderWaitingNoticeNanoseconds = 5'000'000'000;

// What a lookup run works with besides its arguments: the scanner's providers and provider
// policy, the developer exclusion policy and the main thread. See CatalogProviderLookupSettings
// for what must outlive late provider lookups.
struct CatalogProviderLookupRunSettings {
    // The scanner's own providers, used when a run is given none.
    std::vector<std::shared_ptr<const CatalogProvider>> catalogProviders;
    std::uint64_t waitingNoticeDelayNanoseconds = standardCatalogProviderWaitingNoticeNanoseconds;
    std::uint64_t waitingNoticeRefreshNanoseconds = standardCatalogProviderWaitingNoticeNanoseconds;
    // Deadline, sleep (also the waiting notice's), clock and debug log of each provider lookup.
    CatalogProviderLookupSettings lookup;
    // The application shares one policy between its components; never null.
    std::shared_ptr<PrivateApplicationPolicy> exclusionPolicy =
        std::make_shared<PrivateApplicationPolicy>();
    // Where the progress handler runs; it must outlive the run. Null (headless callers without a
    // main thread): no per-source progress, and the closing report runs on the calling thread.
    MainExecutor* mainExecutor = nullptr;
};

// The merge of a run's results (in any order) for the eligible items: entries stamped with their
// provider's identifier and gathered by key, failures in provider order, and the per-bundle,
// per-provider messages. Cancelled results contribute nothing and empty their provider group's
// failed set.
[[nodiscard]] CatalogProviderLookupSummary
mergeCatalogProviderLookupResults(std::vector<CatalogProviderLookupResult> results,
                                  const std::vector<CatalogProviderLookupDescriptor>& descriptors,
                                  const std::vector<AppInventoryItem>& eligibleItems);

// The run. Drops the items the exclusion policy excludes (they never reach a provider), asks
// every provider (`providers`, else the settings' `catalogProviders`) at once under its deadline
// while the progress coordinator reports finished sources and, when they are slow, the waiting
// notice, then merges the results. Stopping `stop` cancels the waiting notice and every pending
// lookup; the merge still runs over what was gathered, and the closing progress report ("Matched
// metadata for N bundle IDs." under `title`) is skipped. With no providers it returns at once
// with an empty summary and reports nothing. Never throws.
[[nodiscard]] CatalogProviderLookupSummary lookUpCatalogEntries(
    const std::vector<AppInventoryItem>& items, CatalogMetadataRefreshPolicy refreshPolicy,
    const ApplicationScanProgressHandler& progress,
    const std::optional<std::vector<std::shared_ptr<const CatalogProvider>>>& providers,
    std::string_view title, const CatalogProviderLookupRunSettings& settings,
    const std::stop_token& stop = {});

// The run over the settings' own providers under the title "Catalogs Checked".
[[nodiscard]] CatalogProviderLookupSummary
checkCatalogs(const std::vector<AppInventoryItem>& items,
              CatalogMetadataRefreshPolicy refreshPolicy,
              const ApplicationScanProgressHandler& progress,
              const CatalogProviderLookupRunSettings& settings, const std::stop_token& stop = {});

// The same for one item.
[[nodiscard]] CatalogProviderLookupSummary
checkCatalogs(const AppInventoryItem& item, CatalogMetadataRefreshPolicy refreshPolicy,
              const ApplicationScanProgressHandler& progress,
              const CatalogProviderLookupRunSettings& settings, const std::stop_token& stop = {});

} // namespace veltrane
