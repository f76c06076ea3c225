#pragma once

// The late evidence steps as the update-source pass schedules them. Kept in a translation unit of
// their own, apart from the catalog lookup run, whose header and the late steps' header each
// declare the installed-sources title.

#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/LateEvidenceCoordination.h"
#include "Veltrane/Scanning/ScanProviderFailure.h"
#include "Veltrane/Scanning/ScannerDefaults.h"

namespace veltrane {

struct InstalledSourcesCheckContext;
struct MacOSReconciliationContext;

namespace updatesourcepass {

// What a catalog lookup run over some providers found, as the installed-sources check reads it.
struct LateLookupFigures {
    CatalogEntriesByKey catalogEntriesByBundleIdentifier;
    std::vector<ScanProviderFailure> providerFailures;
    std::map<std::string, std::map<std::string, std::string>> lookupFailuresByBundleAndProvider;
};

using LateLookupRun = std::function<LateLookupFigures(
    const std::vector<std::shared_ptr<const CatalogProvider>>& providers,
    const std::vector<AppInventoryItem>& applications, CatalogMetadataRefreshPolicy refreshPolicy,
    std::string_view title, std::stop_token stop)>;

// Whether the context has a software-update checker.
[[nodiscard]] bool checksMacOSSoftwareUpdate(const MacOSReconciliationContext* context);

// Schedules the installed-sources check over `providers` for the unresolved applications on the
// coordinator, with `apply` receiving its result. The context's empty parts are filled with the
// fallbacks given here.
void scheduleInstalledSourcesCheck(
    LateUpdateEvidenceReconciliationCoordinator& coordinator,
    const std::shared_ptr<const InstalledSourcesCheckContext>& context,
    const LateLookupRun& fallbackLookup, const ScanDebugEventRecorder& fallbackRecorder,
    const std::function<void()>& fallbackCapturer,
    std::vector<std::shared_ptr<const CatalogProvider>> providers,
    std::vector<AppInventoryItem> unresolvedApplications,
    CatalogMetadataRefreshPolicy refreshPolicy, CatalogEntriesByKey existingEntries,
    LateUpdateEvidenceReconciliationCoordinator::Apply apply);

// Schedules the macOS reconciliation with the Command Line Tools rows as its applications.
void scheduleMacOSReconciliation(LateUpdateEvidenceReconciliationCoordinator& coordinator,
                                 const std::shared_ptr<const MacOSReconciliationContext>& context,
                                 const ScanDebugEventRecorder& fallbackRecorder,
                                 std::vector<AppInventoryItem> commandLineToolsRows,
                                 LateUpdateEvidenceReconciliationCoordinator::Apply apply);

} // namespace updatesourcepass
} // namespace veltrane
