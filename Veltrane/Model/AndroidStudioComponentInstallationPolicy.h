#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// The installation methods the component updater may use for SDK packages and for IDE plug-ins.
struct AndroidStudioComponentInstallationPolicy {
    std::optional<std::string> sdk;
    std::optional<std::string> plugins;

    bool operator==(const AndroidStudioComponentInstallationPolicy&) const = default;
};

// Keys "sdk" and "plugins", both optional.
void encodeJSON(JSONWriter& writer, const AndroidStudioComponentInstallationPolicy& policy);
[[nodiscard]] AndroidStudioComponentInstallationPolicy
decodeJSON(const JSONReader& reader, std::type_identity<AndroidStudioComponentInstallationPolicy>);

} // namespace veltrane

template <>
struct std::hash<veltrane::AndroidStudioComponentInstallationPolicy> {
    std::size_t operator()(const veltrane::AndroidStudioComponentInstallationPolicy& value) const {
        return veltrane::hashFields(value.sdk, value.plugins);
    }
};
