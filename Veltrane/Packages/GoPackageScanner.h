#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Inventories installed Go tools ("go-tool:" paths, "org.golang.tool." bundle identifiers).
class GoPackageScanner {
public:
    virtual ~GoPackageScanner() = default;

    // The tool rows; at most the item `itemID` when given. Of `knownItems` the Go tool rows are
    // considered. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::optional<std::string>& itemID, bool includesBetaUpdates,
         const std::vector<AppInventoryItem>& knownItems, std::stop_token stop) const = 0;
};

} // namespace veltrane
