#pragma once

#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"

namespace veltrane {

// `equivalences` with each reviewed pair registered for `bundleIdentifier` appended in table
// order, skipping a pair already present. The reviewed table is empty today, so the list comes
// back unchanged.
[[nodiscard]] std::vector<CatalogVersionEquivalence>
mergeReviewedVersionEquivalences(std::vector<CatalogVersionEquivalence> equivalences,
                                 std::string_view bundleIdentifier);

} // namespace veltrane
