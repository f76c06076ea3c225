#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/AndroidStudioComponentInstallationPolicy.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

// The reviewed sources of Android Studio components that the hosted catalog attaches to the
// Android Studio application's entry: which repositories to read, when they were reviewed and
// which installation methods the component updater may use.
struct AndroidStudioComponentSources {
    std::int64_t schemaVersion = 0; // only 1 is accepted
    std::vector<std::string> sdkRepositoryURLs;
    std::string pluginRepositoryURL;
    std::string reviewedAt; // ISO 8601 date and time with a time-zone designator
    std::optional<AndroidStudioComponentInstallationPolicy> installation;

    bool operator==(const AndroidStudioComponentSources&) const = default;
};

// Keys are the field names; all are required except "installation", which may be missing or null
// and is written only when present.
void encodeJSON(JSONWriter& writer, const AndroidStudioComponentSources& sources);
[[nodiscard]] AndroidStudioComponentSources
decodeJSON(const JSONReader& reader, std::type_identity<AndroidStudioComponentSources>);

} // namespace veltrane

template <>
struct std::hash<veltrane::AndroidStudioComponentSources> {
    std::size_t operator()(const veltrane::AndroidStudioComponentSources& value) const {
        return veltrane::hashFields(value.schemaVersion, value.sdkRepositoryURLs,
                                    value.pluginRepositoryURL, value.reviewedAt,
                                    value.installation);
    }
};
