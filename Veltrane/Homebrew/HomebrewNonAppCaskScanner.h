#pragma once

#include <stop_token>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Inventories installed Homebrew casks that hold no application.
class HomebrewNonAppCaskScanner {
public:
    virtual ~HomebrewNonAppCaskScanner() = default;

    // The casks as inventory rows ("homebrew-cask:" paths, "homebrew.cask." bundle identifiers,
    // the cask token in `homebrewCaskToken`), given the scan's applications (none in single-item
    // checks). Throws when the inventory cannot be read.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::vector<AppInventoryItem>& applications, std::stop_token stop) const = 0;
};

} // namespace veltrane
