#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

// A reviewed publisher package that carries an installed component: which package, where the
// component lies inside it and where it is installed, the version and build it carries, and where
// the package is fetched with which SHA-256 digest. Decoding checks only the JSON shape; a record
// that breaks the constraints below stays a value and simply never matches where it is used.
struct CatalogPackagePayload {
    std::int64_t schemaVersion = 0;                      // only 1 is accepted
    std::string publisherAuthority;                      // "apple" or "developer_id"
    std::optional<std::string> teamIdentifier;           // required for "developer_id"
    std::string bundleIdentifier;                        // compared exactly
    std::string installedPath;                           // absolute path of the installed bundle
    std::optional<std::string> packageReceiptIdentifier; // receipt that owns the installed path
    std::string packageIdentifier;
    std::string payloadPath; // relative, inside the package payload
    std::string versionAxis; // only "bundle" is accepted
    std::string version;
    std::string build;
    std::string checkedAt;   // ISO 8601 internet date-time, with or without fractional seconds
    std::string artifactURL; // text, checked where used
    std::string artifactSHA256;

    bool operator==(const CatalogPackagePayload&) const = default;
};

// Keys are the field names. "schemaVersion" is an integer, the others are strings;
// "teamIdentifier" and "packageReceiptIdentifier" may be missing, the twelve others are required.
void encodeJSON(JSONWriter& writer, const CatalogPackagePayload& payload);
[[nodiscard]] CatalogPackagePayload decodeJSON(const JSONReader& reader,
                                               std::type_identity<CatalogPackagePayload>);

} // namespace veltrane

template <>
struct std::hash<veltrane::CatalogPackagePayload> {
    std::size_t operator()(const veltrane::CatalogPackagePayload& value) const {
        return veltrane::hashFields(
            value.schemaVersion, value.publisherAuthority, value.teamIdentifier,
            value.bundleIdentifier, value.installedPath, value.packageReceiptIdentifier,
            value.packageIdentifier, value.payloadPath, value.versionAxis, value.version,
            value.build, value.checkedAt, value.artifactURL, value.artifactSHA256);
    }
};
