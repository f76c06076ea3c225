#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// What a tap-level or item-level trust decision of Homebrew is about.
enum class HomebrewTapItemKind { formula, cask, command };

inline constexpr auto homebrewTapItemKindRawValues = makeRawValueTable<HomebrewTapItemKind>({
    {HomebrewTapItemKind::formula, "formula"},
    {HomebrewTapItemKind::cask, "cask"},
    {HomebrewTapItemKind::command, "command"},
});
inline std::string_view toRawValue(HomebrewTapItemKind value) {
    return homebrewTapItemKindRawValues.toRaw(value);
}
inline std::optional<HomebrewTapItemKind> fromRawValue(std::string_view raw,
                                                       std::type_identity<HomebrewTapItemKind>) {
    return homebrewTapItemKindRawValues.fromRaw(raw);
}

// The trust an item of a third-party tap needs before it is updated: Homebrew must trust either
// its tap or the item itself.
struct HomebrewTapTrustRequirement {
    HomebrewTapItemKind kind = HomebrewTapItemKind::formula;
    std::string fullyQualifiedName; // trimmed, lower case: owner/tap/item
    std::string tapName;            // trimmed, lower case: owner/tap

    bool operator==(const HomebrewTapTrustRequirement&) const = default;
};

// Keys "kind" (raw value), "fullyQualifiedName", "tapName", all required.
void encodeJSON(JSONWriter& writer, const HomebrewTapTrustRequirement& requirement);
[[nodiscard]] HomebrewTapTrustRequirement
decodeJSON(const JSONReader& reader, std::type_identity<HomebrewTapTrustRequirement>);

} // namespace veltrane

template <>
struct std::hash<veltrane::HomebrewTapTrustRequirement> {
    std::size_t operator()(const veltrane::HomebrewTapTrustRequirement& value) const {
        return veltrane::hashFields(value.kind, value.fullyQualifiedName, value.tapName);
    }
};
