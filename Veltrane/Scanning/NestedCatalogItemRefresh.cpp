#include "Veltrane/Scanning/NestedCatalogItemRefresh.h"

#include <exception>
#include <utility>
#include <vector>

#include "Veltrane/Catalog/CatalogInventoryPolicyProvider.h"
#include "Veltrane/Catalog/CatalogNestedInventoryScanner.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/CommandLineToolsRowCheck.h"
#include "Veltrane/Scanning/SingleApplicationCheck.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

namespace {

constexpr std::string_view nestedRefreshLogCategory = "scan-nested";

} // namespace

std::optional<AppInventoryItem> refreshCatalogNestedItem(const ApplicationScanner& scanner,
                                                         const AppInventoryItem& item,
                                                         std::stop_token stop) {
    if (!item.isCatalogNestedItem() || !scanner.catalogInventoryPolicyProvider ||
        !scanner.catalogInventoryScanner) {
        return std::nullopt;
    }
    const CatalogNestedItemIdentity identity = *item.catalogUpdatePolicy->nestedItem;

    CatalogInventoryPolicyList policies;
    try {
        policies = scanner.catalogInventoryPolicyProvider->inventoryPolicies(stop);
    } catch (...) {
        // The hosted catalog client logs its own failures; the row simply is not refreshed.
        return std::nullopt;
    }

    std::vector<AppInventoryItem> applications;
    if (identity.parentPath) {
        // A host that was moved, deleted or rejected leaves the host list empty; the refresh goes
        // on. The inspection is not stopped with the refresh.
        if (auto host = inspectApplicationInDetachedTask(
                scanner, URL::fileURL(*identity.parentPath, true), true)) {
            applications.push_back(std::move(*host));
        }
    }
    const bool includesBetaUpdates = scanner.includesBetaUpdates && scanner.includesBetaUpdates();

    try {
        // Restricted to this row; it was asked for by name, so the user's category switches do
        // not hide it.
        auto rows = scanner.catalogInventoryScanner->scan(
            applications, policies, includesBetaUpdates, item.id, identity, {item},
            UpdateScanCategories::all(), stop);
        if (rows.empty()) {
            return std::nullopt;
        }
        // Every row but the Command Line Tools one comes back unchanged from this check.
        return checkCommandLineToolsRow(scanner, rows.front(), stop);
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
