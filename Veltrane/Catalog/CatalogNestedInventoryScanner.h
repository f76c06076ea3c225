#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Catalog/CatalogInventoryPolicy.h"
#include "Veltrane/Catalog/CatalogNestedItemIdentity.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

namespace veltrane {

// What one nested inventory scan is asked.
struct CatalogNestedInventoryScanRequest {
    // The candidate host applications.
    std::vector<AppInventoryItem> applications;
    std::vector<CatalogInventoryPolicy> policies;
    bool includesBetaUpdates = false;
    // With a target, only the installed nested items matching `targetIdentity` (or, failing
    // that, `targetItemID`) are kept.
    std::optional<std::string> targetItemID;
    std::optional<CatalogNestedItemIdentity> targetIdentity;
    // Rows whose nested identities the scan consults.
    std::vector<AppInventoryItem> existingItems;
    UpdateScanCategories categories;

    bool operator==(const CatalogNestedInventoryScanRequest&) const = default;
};

// Finds the plug-ins, extensions, runtimes and components that reviewed policies describe inside
// host applications, as inventory rows of their own ("catalog-item:" ids and paths).
class CatalogNestedInventoryScanner {
public:
    virtual ~CatalogNestedInventoryScanner() = default;

    // The nested rows, possibly none. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const CatalogNestedInventoryScanRequest& request, std::stop_token stop) const = 0;
};

} // namespace veltrane
