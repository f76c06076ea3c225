#pragma once

// The second half of a full scan: every update source asked at once about the locally found
// applications, the package and component inventories gathered, the answers merged into one
// inventory sorted by name, and the late evidence steps handed to the scanner's coordinators.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/CatalogProviderLookupRun.h"
#include "Veltrane/Scanning/LateEvidenceCoordination.h"
#include "Veltrane/Scanning/LateEvidenceReconciliation.h"
#include "Veltrane/Scanning/ProviderResultMerge.h"
#include "Veltrane/Scanning/ScanProgress.h"
#include "Veltrane/Scanning/ScanProviderFailure.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

namespace veltrane {

struct ApplicationScanner;

// Receives provider failures of a scan; the sender waits for it to return.
using ScanProviderFailuresHandler = std::function<void(const std::vector<ScanProviderFailure>&)>;
// Receives each late evidence result of a scan, on the coordinator's step thread.
using LateUpdateEvidenceHandler = std::function<void(const LateUpdateEvidenceReconciliation&)>;

// What the Adobe Creative Cloud task of a pass found: its results bound to the rule that applies
// them to a row, and the shared component rows.
struct AdobeCreativeCloudPassResult {
    PublisherServiceResults::RowRule applyToRow;
    std::vector<AppInventoryItem> components;
};

// The provider tasks of the pass that belong to other areas. Each one left empty is left out of
// the pass: it is not started and contributes nothing. A task never throws by contract (it logs
// and reports its own failures and answers empty); should one throw anyway, the pass logs it and
// counts its result as empty. Every task receives a stop token that is stopped when the pass is
// cancelled, and a progress handler that already runs on the main thread.
struct UpdateSourcePassTasks {
    using Items = std::vector<AppInventoryItem>;
    using ResultRules = std::map<std::string, PublisherServiceResults::RowRule>;

    // Nested plug-ins and components: applications, existing items, categories, failures.
    std::function<Items(const Items&, const Items&, const UpdateScanCategories&,
                        const ScanProviderFailuresHandler&, std::stop_token)>
        scanPluginsAndComponents;
    // Package scanners: categories and existing items.
    std::function<Items(const UpdateScanCategories&, const Items&, std::stop_token)> scanGoTools;
    std::function<Items(const UpdateScanCategories&, const Items&, std::stop_token)>
        scanCargoCrates;
    std::function<Items(const UpdateScanCategories&, const Items&, std::stop_token)>
        scanPythonPackages;
    std::function<Items(const UpdateScanCategories&, std::stop_token)> scanNPMGlobalPackages;
    std::function<Items(const UpdateScanCategories&, const Items&, std::stop_token)>
        scanComposerGlobalPackages;
    // Homebrew: progress and failures; the non-app casks also the applications.
    std::function<Items(const ApplicationScanProgressHandler&, const ScanProviderFailuresHandler&,
                        std::stop_token)>
        scanHomebrewFormulae;
    std::function<Items(const Items&, const ApplicationScanProgressHandler&,
                        const ScanProviderFailuresHandler&, std::stop_token)>
        scanHomebrewNonAppCasks;
    // Publisher services over the applications: results by item id, each bound to its rule.
    // Creative Cloud Desktop may answer nothing (counted as no results).
    std::function<std::optional<ResultRules>(const Items&, std::stop_token)>
        scanAdobeCreativeCloudDesktop;
    std::function<AdobeCreativeCloudPassResult(const Items&, const ApplicationScanProgressHandler&,
                                               std::stop_token)>
        scanAdobeCreativeCloud;
    std::function<ResultRules(const Items&, const ApplicationScanProgressHandler&, std::stop_token)>
        scanLogitechOptions;
    std::function<ResultRules(const Items&, const ApplicationScanProgressHandler&, std::stop_token)>
        scanHermesAgent;
    // Android Studio components: applications, the catalog entries of the lookup, categories.
    std::function<Items(const Items&, const CatalogEntriesByKey&, const UpdateScanCategories&,
                        std::stop_token)>
        scanAndroidStudioComponents;
};

// The collaborators of the update-source pass and its enrichment that the scanner value carries
// (shared between its copies). Everything left empty is absent: no providers, no late steps, no
// provider tasks.
struct UpdateSourcePassServices {
    // The catalog lookup run of the pass: the scanner's `catalogProviders`, their deadlines, the
    // developer exclusion policy and the main thread.
    CatalogProviderLookupRunSettings lookup;
    // The providers the late installed-sources check asks when the scan routes automatic metadata
    // through the hosted catalog, in order.
    std::vector<std::shared_ptr<const CatalogProvider>> sourceDiscoveryCatalogProviders;
    // Starts a background capture of new GitHub downloads. Empty: no capturer.
    std::function<void()> githubDownloadedArtifactProvenanceCapturer;
    // The installed-sources check. With an empty `runLookup` the real lookup run works with the
    // pass's own lookup settings above; an empty recorder is the scanner's; an empty capturer is
    // the one above.
    InstalledSourcesCheckContext installedSourcesCheck;
    // The macOS reconciliation. An empty `checkMacOSSoftwareUpdates` means the scanner has no
    // software-update checker, and no macOS step is scheduled; an empty recorder is the scanner's.
    MacOSReconciliationContext macOSReconciliation;
    std::shared_ptr<LateUpdateEvidenceReconciliationCoordinator> lateReconciliationCoordinator;
    std::shared_ptr<LateUpdateEvidenceReconciliationCoordinator> lateMacOSReconciliationCoordinator;
    // The category switches of a scan, asked once per enrichment. Empty: every category is on.
    std::function<UpdateScanCategories()> updateScanCategories;
    // Whether a row is the Steam client. Empty: no row is.
    std::function<bool(const AppInventoryItem&)> isSteamClientItem;
    UpdateSourcePassTasks tasks;
    // Measures the enrichment's duration. Null: the system clock.
    const Clock* clock = nullptr;
};

// The rows the macOS passes answer for: the macOS row, the Software Update application and the
// system version file.
[[nodiscard]] bool isMacOSSystemRow(const AppInventoryItem& item);

// Whether a row stands for the Xcode Command Line Tools (by its nested-item policy).
[[nodiscard]] bool isCommandLineToolsRow(const AppInventoryItem& item);

// Sorts by name, localized and case-insensitive, ascending; equal names keep their order.
void sortInventoryByName(std::vector<AppInventoryItem>& items);

// The merge context of a scanner: its routing switch, the services' source-discovery providers
// and Steam rule, and its catalog evidence application.
[[nodiscard]] ProviderResultMergeContext
providerResultMergeContext(const ApplicationScanner& scanner,
                           const UpdateSourcePassServices& services);

// The pass. Runs on the calling thread, starts the provider tasks as children (with the calling
// thread's task context) and returns the inventory sorted by name. When `stop` is requested after
// the catalog lookups, every started task is still awaited and the sorted lookup list comes back
// without update evidence. Never throws.
[[nodiscard]] std::vector<AppInventoryItem> runUpdateSourcePass(
    const ApplicationScanner& scanner, const UpdateSourcePassServices& services,
    const std::vector<AppInventoryItem>& applications,
    const std::vector<AppInventoryItem>& existingItems, const UpdateScanCategories& categories,
    CatalogMetadataRefreshPolicy refreshPolicy, const ApplicationScanProgressHandler& progress,
    const ScanProviderFailuresHandler& reportFailures,
    const LateUpdateEvidenceHandler& lateEvidenceHandler, const std::stop_token& stop = {});

} // namespace veltrane
