#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// Where a VS Code-family extension lives: its extensions folder, the editor's user-data folder
// and the profile that registers it, with the extension's pre-release and pinned flags. Stored
// inside nested item identities, installed nested items and backup manifests.
struct VSCodeExtensionScope {
    std::string extensionsPath;
    std::string userDataPath;
    std::optional<std::string> profileName; // absent for the default profile
    bool preRelease = false;
    bool pinned = false;

    bool operator==(const VSCodeExtensionScope&) const = default;
};

// A JSON object keyed by the field names; "profileName" is omitted when absent, every other key
// is required.
void encodeJSON(JSONWriter& writer, const VSCodeExtensionScope& scope);
[[nodiscard]] VSCodeExtensionScope decodeJSON(const JSONReader& reader,
                                              std::type_identity<VSCodeExtensionScope>);

} // namespace veltrane

template <>
struct std::hash<veltrane::VSCodeExtensionScope> {
    std::size_t operator()(const veltrane::VSCodeExtensionScope& scope) const {
        return veltrane::hashFields(scope.extensionsPath, scope.userDataPath, scope.profileName,
                                    scope.preRelease, scope.pinned);
    }
};
