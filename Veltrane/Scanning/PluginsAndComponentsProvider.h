#pragma once

#include <stop_token>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/ScanProviderTasks.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

namespace veltrane {

inline constexpr std::string_view pluginsAndComponentsProviderName = "Plug-ins and Components";
inline constexpr std::string_view catalogNestedInventoryProviderName = "Catalog Nested Inventory";
inline constexpr std::string_view catalogInventoryLogCategory = "catalog-inventory";

// The "Plug-ins and Components" task of a full scan: with `plugins`, `vscode` or `components` on
// and the hosted catalog switched on, loads the reviewed inventory policies and runs the nested
// inventory scan over `applications`. A failed policy request is logged, reported once through
// `reportFailures` and gives no items. Never throws.
[[nodiscard]] std::vector<AppInventoryItem> scanPluginsAndComponents(
    const ApplicationScanner& scanner, const std::vector<AppInventoryItem>& applications,
    const std::vector<AppInventoryItem>& existingItems, const UpdateScanCategories& categories,
    const ScanProviderFailureHandler& reportFailures, std::stop_token stop = {});

} // namespace veltrane
