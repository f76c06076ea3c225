#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Which Python.org release is offered for one installed runtime and how it can be installed.
// Carried under "pythonRuntimeRelease" in a row's catalog update policy.
struct PythonRuntimeRelease {
    enum class Availability {
        // The release page offers exactly one macOS installer for the version, with its SHA-256,
        // and the runtime is the Python.org launcher's own.
        installer,
        // The release page offers no macOS installer, only the source archive.
        sourceOnly,
        // Anything else.
        unverified,
    };

    // The offered release, three numeric parts such as 3.12.4.
    std::string version;
    // The installed runtime folder the release would update.
    std::string installedPath;
    Availability availability = Availability::unverified;
    // The installer package, its SHA-256 as the release page states it and the team identifier
    // expected of its signer: set only for `installer`.
    std::optional<URL> installerURL;
    std::optional<std::string> sha256;
    std::optional<std::string> publisherTeamIdentifier;

    bool operator==(const PythonRuntimeRelease&) const = default;
};

inline constexpr auto pythonRuntimeReleaseAvailabilityRawValues =
    makeRawValueTable<PythonRuntimeRelease::Availability>({
        {PythonRuntimeRelease::Availability::installer, "installer"},
        {PythonRuntimeRelease::Availability::sourceOnly, "sourceOnly"},
        {PythonRuntimeRelease::Availability::unverified, "unverified"},
    });
inline std::string_view toRawValue(PythonRuntimeRelease::Availability availability) {
    return pythonRuntimeReleaseAvailabilityRawValues.toRaw(availability);
}
inline std::optional<PythonRuntimeRelease::Availability>
fromRawValue(std::string_view raw, std::type_identity<PythonRuntimeRelease::Availability>) {
    return pythonRuntimeReleaseAvailabilityRawValues.fromRaw(raw);
}

// "version", "installedPath" and "availability" are always written and required; the other
// three are written only when present and read as absent when missing.
void encodeJSON(JSONWriter& writer, const PythonRuntimeRelease& release);
PythonRuntimeRelease decodeJSON(const JSONReader& reader, std::type_identity<PythonRuntimeRelease>);

} // namespace veltrane

template <>
struct std::hash<veltrane::PythonRuntimeRelease> {
    std::size_t operator()(const veltrane::PythonRuntimeRelease& release) const;
};
