#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// The PHP runtime a Composer update runs with; defined with the Composer updater.
struct ComposerUpdateRuntime;

// Inventories globally installed Composer packages ("composer-global:/" paths,
// "org.getcomposer.package." bundle identifiers).
class ComposerGlobalPackageScanner {
public:
    virtual ~ComposerGlobalPackageScanner() = default;

    // The package rows; limited to the item `itemID` when given. `runtime` may be null (none).
    // Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::optional<std::string>& itemID, const std::vector<AppInventoryItem>& knownItems,
         const ComposerUpdateRuntime* runtime, std::stop_token stop) const = 0;
};

} // namespace veltrane
