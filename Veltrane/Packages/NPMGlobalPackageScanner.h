#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Lists the globally installed npm packages as inventory rows ("npm-global:/" /
// "org.npmjs.package."). The scanner value holds one when the ecosystem is configured.
class NPMGlobalPackageScanner {
public:
    virtual ~NPMGlobalPackageScanner() = default;

    // With `itemID` the result holds at most that item. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::optional<std::string>& itemID, bool includesBetaUpdates,
         std::stop_token stop) const = 0;
};

} // namespace veltrane
