#include "Veltrane/Catalog/CatalogEntryRules.h"

#include <cstdint>
#include <set>

#include <unicode/utf8.h>

#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

bool versionTextsEqual(std::string_view a, std::string_view b) {
    return AppVersionComparator::compare(a, b) == ComparisonResult::orderedSame;
}

bool consistsOfNumberCharacters(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        UChar32 codePoint = 0;
        U8_NEXT(bytes, index, length, codePoint);
        if (codePoint < 0 || !text::isNumberCharacter(static_cast<char32_t>(codePoint))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string>
sortedUniquePaths(std::initializer_list<const std::vector<std::string>*> lists) {
    std::set<std::string> paths;
    for (const auto* list : lists) {
        paths.insert(list->begin(), list->end());
    }
    return {paths.begin(), paths.end()};
}

} // namespace veltrane
