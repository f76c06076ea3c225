#pragma once

#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ScanProviderFailure.h"

namespace veltrane {

// What a formula scan read.
struct HomebrewFormulaScanResult {
    // The installed formulae as inventory rows ("homebrew-formula:" paths, "homebrew.formula."
    // bundle identifiers, the formula name in `homebrewCaskToken`).
    std::vector<AppInventoryItem> formulaItems;
    // Set when part of the inventory could not be read.
    std::optional<ScanProviderFailure> partialFailure;

    bool operator==(const HomebrewFormulaScanResult&) const = default;
};

// Inventories installed Homebrew formulae.
class HomebrewFormulaScanner {
public:
    virtual ~HomebrewFormulaScanner() = default;

    // The formulae named in `names` (all installed formulae when empty). Throws when the
    // inventory cannot be read.
    [[nodiscard]] virtual HomebrewFormulaScanResult scan(const std::set<std::string>& names,
                                                         std::stop_token stop) const = 0;
};

} // namespace veltrane
