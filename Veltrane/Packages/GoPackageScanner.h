#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Lists the Go tools installed on this Mac as inventory rows ("go-tool:" / "org.golang.tool.").
// The scanner value holds one when the Go ecosystem is configured.
class GoPackageScanner {
public:
    virtual ~GoPackageScanner() = default;

    // With `itemID` the result holds at most that item. Of `existingItems` it considers the Go
    // tool rows. Never throws: failures become rows or are left out by the ecosystem itself.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::optional<std::string>& itemID, bool includesBetaUpdates,
         const std::vector<AppInventoryItem>& existingItems, std::stop_token stop) const = 0;
};

} // namespace veltrane
