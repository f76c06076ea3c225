#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/AndroidStudioComponentInstallationPolicy.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// What a component row beside an Android Studio installation is: where it lives, which
// installation it belongs to, where its releases are looked up and how it may be installed.
struct AndroidStudioComponentIdentity {
    enum class Kind { sdk, plugin };

    Kind kind = Kind::sdk;
    std::string packageID;     // SDK package path (segments joined by ";") or plug-in id
    std::string installedPath; // the component's folder
    std::string parentPath;    // the Android Studio application bundle
    std::string parentBuild;   // "AI-" + build number
    std::vector<std::string> repositoryURLs;
    std::optional<AndroidStudioComponentInstallationPolicy> installation;

    bool operator==(const AndroidStudioComponentIdentity&) const = default;
};

inline constexpr auto androidStudioComponentKindRawValues =
    makeRawValueTable<AndroidStudioComponentIdentity::Kind>({
        {AndroidStudioComponentIdentity::Kind::sdk, "sdk"},
        {AndroidStudioComponentIdentity::Kind::plugin, "plugin"},
    });
inline std::string_view toRawValue(AndroidStudioComponentIdentity::Kind value) {
    return androidStudioComponentKindRawValues.toRaw(value);
}
inline std::optional<AndroidStudioComponentIdentity::Kind>
fromRawValue(std::string_view raw, std::type_identity<AndroidStudioComponentIdentity::Kind>) {
    return androidStudioComponentKindRawValues.fromRaw(raw);
}

// Keys "kind", "packageID", "installedPath", "parentPath", "parentBuild", "repositoryURLs" and
// "installation"; only "installation" may be absent (or null).
void encodeJSON(JSONWriter& writer, const AndroidStudioComponentIdentity& identity);
[[nodiscard]] AndroidStudioComponentIdentity
decodeJSON(const JSONReader& reader, std::type_identity<AndroidStudioComponentIdentity>);

} // namespace veltrane

template <>
struct std::hash<veltrane::AndroidStudioComponentIdentity> {
    std::size_t operator()(const veltrane::AndroidStudioComponentIdentity& value) const {
        return veltrane::hashFields(value.kind, value.packageID, value.installedPath,
                                    value.parentPath, value.parentBuild, value.repositoryURLs,
                                    value.installation);
    }
};
