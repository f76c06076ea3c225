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
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ScanProgress.h"
#include "Veltrane/Scanning/CatalogProviderLookupRun.h"
#include "Veltrane/Scanning/LateEvidenceCoordination.h"
#include "Veltrane/Scanning/LateEvidenceReconciliation.h"
#include "Veltrane/Scanning/ProviderResultMerge.h"
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Scanning/UpdateSourcePassTasks.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

namespace veltrane {

struct ApplicationScanner;

// The collaborators of the update-source pass and its enrichment that the scanner value carries
// (shared between its copies). Everything left empty is absent: no providers, no late steps.
struct UpdateSourcePassServices {
    // The providers the late installed-sources check asks when the scan routes automatic metadata
    // through the hosted catalog, in order.
    std::vector<std::shared_ptr<const CatalogProvider>> sourceDiscoveryCatalogProviders;
    // Starts a background capture of new GitHub downloads. Empty: no capturer.
    std::function<void()> githubDownloadedArtifactProvenanceCapturer;
    // The installed-sources check. With an empty `runLookup` the real lookup run works with the
    // scanner's `catalogLookup` settings; without a log it writes to the scan's; an empty capturer
    // is the one above.
    InstalledSourcesCheckContext installedSourcesCheck;
    // The macOS reconciliation. While `checkMacOSSoftwareUpdates` is empty, the scanner's own
    // software-update checker, security feed and item builder are used when it has a checker;
    // without either no macOS step is scheduled. Without a log it writes to the scan's.
    MacOSReconciliationContext macOSReconciliation;
    std::shared_ptr<LateUpdateEvidenceReconciliationCoordinator> lateReconciliationCoordinator;
    std::shared_ptr<LateUpdateEvidenceReconciliationCoordinator> lateMacOSReconciliationCoordinator;
    // The category switches of a scan, asked once per enrichment. Empty: every category is on.
    std::function<UpdateScanCategories()> updateScanCategories;
    // Whether a row is the Steam client. Empty: no row is.
    std::function<bool(const AppInventoryItem&)> isSteamClientItem;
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

// The pass. Runs on the calling thread, starts the catalog lookups and the scanner's inventory
// sources as children (with the calling thread's task context) and returns the inventory sorted
// by name. When `stop` is requested after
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
