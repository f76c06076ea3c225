#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// A plug-in distribution the maker's catalog has reviewed: the bundle it covers, how its publisher
// is recognised and its source page. Decoding checks only the shape; `isValid` decides whether the
// record may be used. Not default-constructible: the source page URL is required.
struct CatalogPluginSource {
    // Publisher authorities a valid record may name.
    static constexpr std::string_view developerIDAuthority = "developer_id";
    static constexpr std::string_view appleAuthority = "apple";

    static constexpr std::int64_t supportedSchemaVersion = 1;
    static constexpr std::size_t maximumNameCharacters = 120; // user-perceived characters
    static constexpr std::size_t maximumURLLength = 1024;
    static constexpr int securePort = 443;

    std::int64_t schemaVersion = 0;
    std::string id; // lower case
    std::string name;
    URL url;
    std::string bundleIdentifier;
    std::string publisherAuthority; // "developer_id" or "apple" when valid
    std::optional<std::string> teamIdentifier;
    std::optional<std::string> packageReceiptIdentifier;

    bool operator==(const CatalogPluginSource&) const = default;

    // True when every check holds: schema version 1; a lower-case id of 1 to 128 characters that
    // starts with a letter or digit; a name that is not blank, has at most 120 characters and no
    // control characters; an https source page with a host, no user or password, no port but 443
    // and at most 1024 characters; a bundle identifier of 1 to 255 letters, digits, ".", "_", "-"
    // starting with a letter or digit; and either a Developer ID authority with a 10-character
    // team (upper-case letters and digits) and no or a well-formed package receipt, or the Apple
    // authority with no team and a well-formed package receipt. Patterns match the whole text.
    [[nodiscard]] bool isValid() const;
};

// Keys are the field names in order; "teamIdentifier" and "packageReceiptIdentifier" are written
// only when present and may be missing or null, the other six are required.
void encodeJSON(JSONWriter& writer, const CatalogPluginSource& source);
[[nodiscard]] CatalogPluginSource decodeJSON(const JSONReader& reader,
                                             std::type_identity<CatalogPluginSource>);

} // namespace veltrane

template <>
struct std::hash<veltrane::CatalogPluginSource> {
    std::size_t operator()(const veltrane::CatalogPluginSource& value) const {
        return veltrane::hashFields(value.schemaVersion, value.id, value.name, value.url,
                                    value.bundleIdentifier, value.publisherAuthority,
                                    value.teamIdentifier, value.packageReceiptIdentifier);
    }
};
