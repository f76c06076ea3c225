#include "Veltrane/Updates/ReviewedVersionEquivalences.h"

#include <algorithm>
#include <span>


namespace veltrane {

namespace {

struct ReviewedEquivalence {
    std::string_view bundleIdentifier;
    CatalogVersionEquivalence pair;
};

// No release of any publisher has needed a reviewed equivalence yet.
std::span<const ReviewedEquivalence> reviewedEquivalenceTable() { return {}; }

} // namespace

std::vector<CatalogVersionEquivalence>
mergeReviewedVersionEquivalences(std::vector<CatalogVersionEquivalence> equivalences,
                                 std::string_view bundleIdentifier) {
    for (const auto& reviewed : reviewedEquivalenceTable()) {
        if (reviewed.bundleIdentifier != bundleIdentifier) {
            continue;
        }
        if (std::find(equivalences.begin(), equivalences.end(), reviewed.pair) ==
            equivalences.end()) {
            equivalences.push_back(reviewed.pair);
        }
    }
    return equivalences;
}

} // namespace veltrane
