#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// A reviewed statement that, for one cask, bundle identifier and signing team, a short list of the
// publisher's own update feeds may be read directly. Decoding checks only the shape; whether a
// policy applies is decided separately.
struct HomebrewNativeDiscoveryPolicy {
    // The feed format the reviewed URLs serve.
    enum class Kind { electron, tauri };

    std::int64_t version = 0;
    Kind kind = Kind::electron;
    std::string bundleIdentifier;
    std::string teamIdentifier;
    std::string caskToken;
    std::vector<std::string> feedURLs; // templates, in review order
    std::string reviewedAt;            // ISO 8601 date-time text, as reviewed

    bool operator==(const HomebrewNativeDiscoveryPolicy&) const = default;

    // Whether the policy is well-formed and applies to the item, for `kind` when one is given
    // (no kind: either). Applies only to a Homebrew-installed, validly signed copy outside the
    // App Store, not in a source conflict, whose team identifier, bundle identifier and cask
    // token equal the policy's exactly. Well-formed: schema version 1, a team identifier of ten
    // upper-case letters or digits, a cask token, 1 to 8 feed templates that are all valid for the
    // item, and a review date in internet date-time form without fractional seconds.
    [[nodiscard]] bool evaluate(const AppInventoryItem& item,
                                std::optional<Kind> kind = std::nullopt) const;

    // A template is valid for an item when, with "{{current_version}}" replaced by the item's
    // version, "{{target}}" by "darwin" and "{{arch}}" by "aarch64", no "{{" or "}}" is left and
    // the text is an https URL with a host, without user, password or fragment, and without a
    // port other than 443.
    [[nodiscard]] static bool isValidFeedURLTemplate(std::string_view feedURLTemplate,
                                                     const AppInventoryItem& item);
};

inline constexpr auto homebrewNativeDiscoveryKindRawValues =
    makeRawValueTable<HomebrewNativeDiscoveryPolicy::Kind>({
        {HomebrewNativeDiscoveryPolicy::Kind::electron, "electron"},
        {HomebrewNativeDiscoveryPolicy::Kind::tauri, "tauri"},
    });
inline std::string_view toRawValue(HomebrewNativeDiscoveryPolicy::Kind value) {
    return homebrewNativeDiscoveryKindRawValues.toRaw(value);
}
inline std::optional<HomebrewNativeDiscoveryPolicy::Kind>
fromRawValue(std::string_view raw, std::type_identity<HomebrewNativeDiscoveryPolicy::Kind>) {
    return homebrewNativeDiscoveryKindRawValues.fromRaw(raw);
}

// Keys "version", "kind", "bundleIdentifier", "teamIdentifier", "caskToken", "feedURLs",
// "reviewedAt" in this order, all required.
void encodeJSON(JSONWriter& writer, const HomebrewNativeDiscoveryPolicy& policy);
[[nodiscard]] HomebrewNativeDiscoveryPolicy
decodeJSON(const JSONReader& reader, std::type_identity<HomebrewNativeDiscoveryPolicy>);

} // namespace veltrane

template <>
struct std::hash<veltrane::HomebrewNativeDiscoveryPolicy> {
    std::size_t operator()(const veltrane::HomebrewNativeDiscoveryPolicy& value) const {
        return veltrane::hashFields(value.version, value.kind, value.bundleIdentifier,
                                    value.teamIdentifier, value.caskToken, value.feedURLs,
                                    value.reviewedAt);
    }
};
