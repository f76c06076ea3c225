#include "Veltrane/Scanning/NestedCatalogItemRefresh.h"

#include <exception>
#include <utility>
#include <vector>

#include "Veltrane/Catalog/CatalogNestedInventoryScanner.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/SingleApplicationCheck.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

namespace {

constexpr std::string_view nestedRefreshLogCategory = "scan-nested";

} // namespace

bool isCommandLineToolsNestedRow(const AppInventoryItem& item) {
    if (!item.catalogUpdatePolicy || !item.catalogUpdatePolicy->nestedItem) {
        return false;
    }
    const CatalogNestedItemIdentity& identity = *item.catalogUpdatePolicy->nestedItem;
    return identity.adapter == CatalogInventoryAdapter::xcode &&
           identity.packageID == commandLineToolsPackageIdentifier &&
           identity.installedPath == commandLineToolsInstalledPath;
}

std::optional<AppInventoryItem> refreshCatalogNestedItem(const ApplicationScanner& scanner,
                                                         const AppInventoryItem& item,
                                                         std::stop_token stop) {
    if (!item.isCatalogNestedItem() || !scanner.catalogInventoryPolicyProvider ||
        !scanner.catalogInventoryScanner) {
        return std::nullopt;
    }
    const CatalogNestedItemIdentity identity = *item.catalogUpdatePolicy->nestedItem;

    std::vector<CatalogInventoryPolicy> policies;
    try {
        policies = scanner.catalogInventoryPolicyProvider->inventoryPolicies(stop);
    } catch (...) {
        // The hosted catalog client logs its own failures; the row simply is not refreshed.
        return std::nullopt;
    }

    CatalogNestedInventoryScanRequest request;
    if (identity.parentPath) {
        // A host that was moved, deleted or rejected leaves the host list empty; the refresh goes
        // on. The inspection is not stopped with the refresh.
        if (auto host = inspectApplicationInDetachedTask(
                scanner, URL::fileURL(*identity.parentPath, true), true)) {
            request.applications.push_back(std::move(*host));
        }
    }
    request.policies = std::move(policies);
    request.includesBetaUpdates = scanner.includesBetaUpdates && scanner.includesBetaUpdates();
    request.targetItemID = item.id;
    request.targetIdentity = identity;
    request.existingItems = {item};
    // The row was asked for by name: the user's category switches do not hide it.
    request.categories = UpdateScanCategories::all();

    try {
        auto rows = scanner.catalogInventoryScanner->scan(request, stop);
        if (rows.empty()) {
            return std::nullopt;
        }
        AppInventoryItem refreshed = std::move(rows.front());
        if (isCommandLineToolsNestedRow(refreshed) && scanner.commandLineToolsRowCheck) {
            refreshed = scanner.commandLineToolsRowCheck(refreshed, stop);
        }
        return refreshed;
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (...) {
        scanner.record(VeltraneDebugLogLevel::warning, nestedRefreshLogCategory,
                       "Nested item refresh failed: " +
                           localizedErrorDescription(std::current_exception()));
        return std::nullopt;
    }
}

} // namespace veltrane
