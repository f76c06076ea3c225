#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Inventories installed Python packages ("python-package:" paths, "org.python.package." bundle
// identifiers).
class PythonPackageScanner {
public:
    virtual ~PythonPackageScanner() = default;

    // The package rows; limited to the item `itemID` when given and to the environment rooted at
    // `environmentRootPath` when given. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::optional<std::string>& itemID, bool includesBetaUpdates,
         const std::optional<std::string>& environmentRootPath,
         const std::vector<AppInventoryItem>& knownItems, std::stop_token stop) const = 0;
};

// A file URL with its symbolic links resolved. When the path does not exist, its parent is
// resolved (the same way, up the tree) and the missing last component appended.
[[nodiscard]] URL realpathResolvedURL(const URL& url);

} // namespace veltrane
