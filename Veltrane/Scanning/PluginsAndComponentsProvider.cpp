#include "Veltrane/Scanning/PluginsAndComponentsProvider.h"

#include <fmt/format.h>

#include "Veltrane/Catalog/CatalogInventoryPolicyProvider.h"
#include "Veltrane/Catalog/CatalogNestedInventoryScanner.h"
#include "Veltrane/Scanning/ScanProviderTasksSupport.h"

namespace veltrane {

std::vector<AppInventoryItem> scanPluginsAndComponents(
    const ApplicationScanner& scanner, const std::vector<AppInventoryItem>& applications,
    const std::vector<AppInventoryItem>& existingItems, const UpdateScanCategories& categories,
    const ScanProviderFailureHandler& reportFailures, std::stop_token stop) {
    using namespace scan_provider_tasks;
    if (!categories.plugins && !categories.vscode && !categories.components) {
        return {};
    }
    // Without the nested inventory scan there is nothing to ask the hosted catalog for.
    if (!scanner.catalogInventoryPolicyProvider || !scanner.catalogInventoryScanner) {
        return {};
    }
    const Clock& clock = clockOf(scanner);
    const Date start = clock.now();
    CatalogInventoryPolicyList policies;
    try {
        policies = scanner.catalogInventoryPolicyProvider->inventoryPolicies(stop);
    } catch (...) {
        const auto error = std::current_exception();
        if (isCancellation(error)) {
            return {};
        }
        scanner.record(VeltraneDebugLogLevel::warning, catalogInventoryLogCategory,
                       "Reviewed inventory policies could not be loaded; nested inventory is "
                       "unavailable.");
        scan_provider_tasks::reportFailures(
            reportFailures, {failureFromError(catalogNestedInventoryProviderName, error)});
        return {};
    }
    std::vector<AppInventoryItem> items = scanner.catalogInventoryScanner->scan(
        applications, policies, includesBetaUpdates(scanner), std::nullopt, std::nullopt,
        existingItems, categories, stop);
    scanner.record(VeltraneDebugLogLevel::info, scanProviderLogCategory,
                   fmt::format("Provider completed; provider={}; matches={}; durationSeconds={}.",
                               pluginsAndComponentsProviderName, items.size(),
                               durationSince(clock, start)));
    return items;
}

} // namespace veltrane
