#include "Veltrane/Sources/AppVersionSort.h"

namespace veltrane {

std::vector<std::size_t> versionSortOrder(std::span<const AppVersionSortKey> keys) {
    // Strictly older only, so equal versions keep their order.
    return stableMergeOrder(keys.size(), [&](std::size_t right, std::size_t left) {
        return AppVersionSortKey::compare(keys[right], keys[left]) ==
               ComparisonResult::orderedAscending;
    });
}

void sortVersionTexts(std::vector<std::string>& texts) {
    sortByVersion(texts, [](const std::string& text) -> std::string_view { return text; });
}

} // namespace veltrane
