#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Catalog/CatalogInventoryPolicyProvider.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/CatalogNestedItemIdentity.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

namespace veltrane {

// Finds the nested items (editor and IDE plug-ins and extensions, runtimes, SDKs and other
// components) of the host applications that reviewed policies describe.
class CatalogNestedInventoryScanner {
public:
    virtual ~CatalogNestedInventoryScanner() = default;

    // Rows whose `id` and `path` begin with "catalog-item:", possibly none. With a target, only
    // the installed nested item matching `targetIdentity` or, failing that, `targetItemID`.
    // Plug-in sources run only with `plugins` on, editor extensions only with `vscode` on, other
    // components only with `components` on. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::vector<AppInventoryItem>& applications,
         const CatalogInventoryPolicyList& policies, bool includesBetaUpdates,
         const std::optional<std::string>& targetItemID,
         const std::optional<CatalogNestedItemIdentity>& targetIdentity,
         const std::vector<AppInventoryItem>& existingItems, const UpdateScanCategories& categories,
         std::stop_token stop) const = 0;
};

} // namespace veltrane
