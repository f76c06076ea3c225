#include "Veltrane/Catalog/SharedCatalogRules.h"

#include <algorithm>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool isTeamIdentifierCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

std::optional<std::string> normalizedTeamIdentifier(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    // Upper-casing comes first and is Unicode-wide, so a lower-case letter typed anywhere still
    // counts; only the result must be plain ASCII.
    std::string value = text::uppercased(text::trimmed(*text));
    if (value.size() != teamIdentifierLength ||
        !std::ranges::all_of(value, isTeamIdentifierCharacter)) {
        return std::nullopt;
    }
    return value;
}

} // namespace veltrane
