#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Lists the Python packages of the environments on this Mac as inventory rows
// ("python-package:" / "org.python.package."). The scanner value holds one when the ecosystem is
// configured.
class PythonPackageScanner {
public:
    virtual ~PythonPackageScanner() = default;

    // With `itemID` the result holds at most that item; with `environmentRootPath` only that
    // environment is scanned. Never throws.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::optional<std::string>& itemID, bool includesBetaUpdates,
         const std::optional<std::string>& environmentRootPath,
         const std::vector<AppInventoryItem>& existingItems, std::stop_token stop) const = 0;
};

// A file URL with its symbolic links resolved. When the path does not exist, its parent is
// resolved (the same way, up the tree) and the missing last component appended.
[[nodiscard]] URL realpathResolvedURL(const URL& url);

} // namespace veltrane
