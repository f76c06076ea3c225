#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// A reviewed record that vouches for exactly one unsigned download of a publisher that ships its
// application unsigned: version and build, address, digest, host and oldest macOS. It travels
// with the offered release in the item's version metadata.
struct UnsignedVendorQualification {
    std::int64_t schemaVersion = 0; // only 1 qualifies
    std::string bundleIdentifier;
    std::string version;       // three numeric parts
    std::string nativeVersion; // `version`, or "v" + `version`
    std::string build;
    URL downloadURL;
    std::string sha256; // 64 lower-case hexadecimal digits
    std::string minimumSystemVersion;
    std::string sourceHost;
    std::string checkedAt; // ISO 8601 date-time text, kept as sent

    bool operator==(const UnsignedVendorQualification&) const = default;
};

// A JSON object with all ten keys required, written in field order.
void encodeJSON(JSONWriter& writer, const UnsignedVendorQualification& qualification);
[[nodiscard]] UnsignedVendorQualification
decodeJSON(const JSONReader& reader, std::type_identity<UnsignedVendorQualification>);

} // namespace veltrane

template <>
struct std::hash<veltrane::UnsignedVendorQualification> {
    std::size_t operator()(const veltrane::UnsignedVendorQualification& q) const {
        return veltrane::hashFields(q.schemaVersion, q.bundleIdentifier, q.version, q.nativeVersion,
                                    q.build, q.downloadURL, q.sha256, q.minimumSystemVersion,
                                    q.sourceHost, q.checkedAt);
    }
};
