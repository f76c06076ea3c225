#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Lists the globally installed Composer packages as inventory rows ("composer-global:/" /
// "org.getcomposer.package."). The scanner value holds one when the ecosystem is configured.
// The scanner's callers never pass an update runtime, so the interface takes none.
class ComposerGlobalPackageScanner {
public:
    virtual ~ComposerGlobalPackageScanner() = default;

    // With `itemID` the result holds at most that item. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::optional<std::string>& itemID,
         const std::vector<AppInventoryItem>& existingItems, std::stop_token stop) const = 0;
};

} // namespace veltrane
