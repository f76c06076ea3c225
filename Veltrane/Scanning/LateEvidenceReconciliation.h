#pragma once

// The two late evidence steps of a full scan: the installed-sources check (what the chosen
// providers say about the applications the scan left unresolved) and the macOS reconciliation
// (what the software update check and the public macOS security feed say about the system). Each
// produces one LateUpdateEvidenceReconciliation for the inventory to merge afterwards; the
// coordinators decide which results still count.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/LateEvidenceCoordination.h"
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Scanning/ScannerDefaults.h"
#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Updates/MacOSSoftwareUpdate.h"

namespace veltrane {

// The decoded public macOS security feed. The steps here only pass it on, so it stays opaque.
struct SOFAMacOSSecurityFeed;
// Declared with the catalog lookup run (CatalogProviderLookupRun.h), which callers that wire or
// call the lookup include. Kept out of this header because the provider tasks include it too.
struct CatalogProviderLookupSummary;
struct CatalogProviderLookupRunSettings;

inline constexpr std::string_view lateReconciliationLogCategory = "scan-late-reconciliation";
// The provider type whose presence makes the installed-sources check start a capture of new
// GitHub downloads first.
inline constexpr std::string_view gitHubProvenanceCatalogProviderTypeName =
    "GitHubProvenanceCatalogProvider";

using CatalogProviderList = std::vector<std::shared_ptr<const CatalogProvider>>;

// What the installed-sources check uses of the scanner.
struct InstalledSourcesCheckContext {
    // The catalog lookup run over `providers` for `applications` with the refresh policy, no
    // progress callback and the given title. Empty: the real run (`lookUpCatalogEntries`) with
    // `lookupRunSettings`.
    std::function<CatalogProviderLookupSummary(
        const CatalogProviderList& providers, const std::vector<AppInventoryItem>& applications,
        CatalogMetadataRefreshPolicy refreshPolicy, std::string_view title, std::stop_token stop)>
        runLookup;
    // What the real lookup run works with. Null: the default settings.
    std::shared_ptr<const CatalogProviderLookupRunSettings> lookupRunSettings;
    // Starts a background capture of new GitHub downloads and returns once it is started (the
    // capture goes on by itself). Empty: the scanner has no capturer.
    std::function<void()> githubDownloadedArtifactProvenanceCapturer;
    // The scan's debug log. Null: lines are dropped.
    LogSink* log = nullptr;
    // Measures the step's duration.
    std::reference_wrapper<const Clock> clock = systemClock();
};

// The installed-sources check. When a provider of the GitHub provenance type is among `providers`
// and a capturer is given, starts the capture first. Runs the lookup, appends what it found to
// `existingEntries` (existing entries of a key stay first), logs the number of keys the lookup
// itself matched, its failures and the duration, and returns baseline `applications`, the merged
// entries, macOS evidence `notChecked`, the lookup's failures and no Command Line Tools result.
// Nothing (and no log line) when `stop` is requested before or after the lookup. Never throws
// while its collaborators keep their own no-throw contracts.
[[nodiscard]] std::optional<LateUpdateEvidenceReconciliation> checkInstalledSources(
    const InstalledSourcesCheckContext& context, const CatalogProviderList& providers,
    const std::vector<AppInventoryItem>& applications, CatalogMetadataRefreshPolicy refreshPolicy,
    const CatalogEntriesByKey& existingEntries, std::stop_token stop);

// What the macOS reconciliation uses of the scanner.
struct MacOSReconciliationContext {
    // The software update check. Empty: the scanner has no checker, and the result is
    // `unavailable`.
    std::function<MacOSSoftwareUpdateCheckResult(std::stop_token stop)> checkMacOSSoftwareUpdates;
    // The public macOS security feed, or null when it is not configured or cannot be fetched.
    // Empty: no feed is configured.
    std::function<std::shared_ptr<const SOFAMacOSSecurityFeed>(std::stop_token stop)>
        fetchSOFAMacOSSecurityFeed;
    // Turns existing macOS items, the offers and the feed (null: none) into macOS inventory items.
    // Required: without it the step returns no reconciliation (evidence without its items would
    // read as "no system rows").
    std::function<std::vector<AppInventoryItem>(
        const std::vector<AppInventoryItem>& existingItems,
        const std::vector<MacOSSoftwareUpdate>& offers,
        const std::shared_ptr<const SOFAMacOSSecurityFeed>& feed)>
        mergeMacOSSoftwareUpdateItems;
    // The scan's debug log. Null: lines are dropped.
    LogSink* log = nullptr;
    // Measures the step's duration.
    std::reference_wrapper<const Clock> clock = systemClock();
};

// Whether an offer is for macOS itself: its title (its label when the title is empty) begins
// with "macOS " ignoring case and diacritics.
[[nodiscard]] bool isMacOSSoftwareUpdateOffer(const MacOSSoftwareUpdate& offer);

// The macOS reconciliation. Checks for software updates; fetches the security feed only when an
// offer is for macOS; builds the macOS items from the offers and the feed; logs whether any item
// was built and the duration; and returns baseline `applications`, the macOS evidence of the
// check's kind (`updates` and `partialUpdates` with the built items), no catalog entries or
// failures, and the whole check result as the Command Line Tools result. Nothing (and no log line)
// when `stop` is requested once the check and the feed are in. Never throws while its
// collaborators keep their own no-throw contracts.
[[nodiscard]] std::optional<LateUpdateEvidenceReconciliation>
reconcileMacOSUpdates(const MacOSReconciliationContext& context,
                      const std::vector<AppInventoryItem>& applications, std::stop_token stop);

} // namespace veltrane
