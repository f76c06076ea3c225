#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Lists the Cargo crates installed on this Mac as inventory rows ("cargo-package:" /
// "org.rustlang.crate."). The scanner value holds one when the ecosystem is configured.
class CargoPackageScanner {
public:
    virtual ~CargoPackageScanner() = default;

    // With `itemID` the result holds at most that item. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::optional<std::string>& itemID, bool includesBetaUpdates,
         const std::vector<AppInventoryItem>& existingItems, std::stop_token stop) const = 0;
};

} // namespace veltrane
