#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/UpdateArtifact.h"

namespace veltrane {

// Applications built with the Tauri framework, checked through the updater endpoints their
// bundles name.
class TauriUpdateProvider {
public:
    TauriUpdateProvider() = delete;

    // What a manifest tells about its release, read leniently: the version and the notes are
    // taken whenever they are there, even when no signed release suits this Mac.
    struct ManifestRelease {
        std::optional<std::string> version;    // trimmed; none when missing, not text or blank
        std::optional<std::string> notes;      // trimmed; none when missing or blank
        std::vector<UpdateArtifact> artifacts; // the signed macOS downloads, when one suits
                                               // `target`

        bool operator==(const ManifestRelease&) const = default;
    };

    // Reads a manifest for the target architecture ("aarch64" or "x86_64"). Bytes that are not a
    // JSON object give an empty release; never throws.
    [[nodiscard]] static ManifestRelease manifestRelease(std::span<const std::uint8_t> data,
                                                         std::string_view target);
};

} // namespace veltrane
