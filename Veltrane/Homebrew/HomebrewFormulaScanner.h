#pragma once

#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// What one formula scan found. The Homebrew subsystem owns the formula rows and their conversion
// into inventory items ("homebrew-formula:" / "homebrew.formula."); it hands over the converted
// items, one per formula in the scan's order.
struct HomebrewFormulaScanResult {
    std::vector<AppInventoryItem> items;
    // A partial failure the scan names itself; the items found are still valid.
    std::optional<ScanProviderFailure> partialFailure;

    bool operator==(const HomebrewFormulaScanResult&) const = default;
};

// Reads the installed Homebrew formulae. The scanner value holds one when Homebrew is configured.
class HomebrewFormulaScanner {
public:
    virtual ~HomebrewFormulaScanner() = default;

    // An empty set of formula names means all installed formulae. Throws when the inventory
    // cannot be read.
    [[nodiscard]] virtual HomebrewFormulaScanResult scan(const std::set<std::string>& formulaNames,
                                                         std::stop_token stop) const = 0;
};

} // namespace veltrane
