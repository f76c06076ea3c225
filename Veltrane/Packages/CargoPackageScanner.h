#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Inventories installed crates ("cargo-package:" paths, "org.rustlang.crate." bundle
// identifiers).
class CargoPackageScanner {
public:
    virtual ~CargoPackageScanner() = default;

    // The crate rows; limited to the item `itemID` when given. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::optional<std::string>& itemID, bool includesBetaUpdates,
         const std::vector<AppInventoryItem>& knownItems, std::stop_token stop) const = 0;
};

} // namespace veltrane
