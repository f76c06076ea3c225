#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// A reviewed statement that one exact release of one application may be installed from its
// publisher's own download, on a stated range of macOS versions. It travels with the offered
// release in the item's version metadata.
struct RuntimeOwnerUpdateQualification {
    std::int64_t schemaVersion = 0; // only 1 is honoured
    std::string bundleIdentifier;
    std::string teamIdentifier;
    std::string version;
    std::string nativeVersion; // the publisher's own version text, kept as sent
    std::string build;
    URL downloadURL;
    std::string sha256; // 64 lower-case hexadecimal digits
    std::string minimumSystemVersion;
    std::optional<std::string> maximumSystemVersionExclusive;
    std::string checkedAt; // ISO 8601 date-time text, kept as sent

    bool operator==(const RuntimeOwnerUpdateQualification&) const = default;
};

// A JSON object keyed by the field names; everything is required except
// "maximumSystemVersionExclusive", which is omitted when absent.
void encodeJSON(JSONWriter& writer, const RuntimeOwnerUpdateQualification& qualification);
[[nodiscard]] RuntimeOwnerUpdateQualification
decodeJSON(const JSONReader& reader, std::type_identity<RuntimeOwnerUpdateQualification>);

} // namespace veltrane

template <>
struct std::hash<veltrane::RuntimeOwnerUpdateQualification> {
    std::size_t operator()(const veltrane::RuntimeOwnerUpdateQualification& q) const {
        return veltrane::hashFields(q.schemaVersion, q.bundleIdentifier, q.teamIdentifier,
                                    q.version, q.nativeVersion, q.build, q.downloadURL, q.sha256,
                                    q.minimumSystemVersion, q.maximumSystemVersionExclusive,
                                    q.checkedAt);
    }
};
