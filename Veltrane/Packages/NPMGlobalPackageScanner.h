#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Inventories globally installed npm packages ("npm-global:/" paths, "org.npmjs.package." bundle
// identifiers).
class NPMGlobalPackageScanner {
public:
    virtual ~NPMGlobalPackageScanner() = default;

    // The package rows; limited to the item `itemID` when given. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::optional<std::string>& itemID, bool includesBetaUpdates,
         std::stop_token stop) const = 0;
};

} // namespace veltrane
