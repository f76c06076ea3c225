#pragma once

#include <stop_token>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Reads the installed Homebrew casks that install no application. The Homebrew subsystem owns the
// cask rows and their conversion into inventory items ("homebrew-cask:" / "homebrew.cask."); it
// hands over the converted items, one per cask in the scan's order. The scanner value holds one
// when Homebrew is configured.
class HomebrewNonAppCaskScanner {
public:
    virtual ~HomebrewNonAppCaskScanner() = default;

    // `applications`: the scan's applications (casks whose application was found stay out); an
    // empty list in single-item checks. Throws when the casks cannot be read.
    [[nodiscard]] virtual std::vector<AppInventoryItem>
    scan(const std::vector<AppInventoryItem>& applications, std::stop_token stop) const = 0;
};

} // namespace veltrane
