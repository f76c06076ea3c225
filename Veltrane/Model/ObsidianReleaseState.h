#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// The versions of the Obsidian application: the app package the user actually runs can be newer
// than the installed bundle, because Obsidian's own updater downloads newer packages beside it.
// Travels in the version metadata of catalog entries and inventory items.
struct ObsidianReleaseState {
    // The newest verified app package on disk: the version the user runs.
    std::optional<std::string> localAppVersion;
    // The installed bundle's version.
    std::string installerVersion;
    // The release feed's stable version.
    std::string stableVersion;
    // The feed's beta version, only when betas are included and it is newer than the stable one.
    std::optional<std::string> betaVersion;

    bool operator==(const ObsidianReleaseState&) const = default;
};

// Keys are the field names; the two optionals are written only when present and read as absent
// when missing, the two others are required.
void encodeJSON(JSONWriter& writer, const ObsidianReleaseState& state);
ObsidianReleaseState decodeJSON(const JSONReader& reader, std::type_identity<ObsidianReleaseState>);

} // namespace veltrane

template <>
struct std::hash<veltrane::ObsidianReleaseState> {
    std::size_t operator()(const veltrane::ObsidianReleaseState& state) const;
};
