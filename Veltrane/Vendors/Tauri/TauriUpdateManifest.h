#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

// What a Tauri updater endpoint offers this Mac: the newest version, its notes and one artifact
// per usable macOS entry, each carrying the publisher's minisign signature text. Reading it
// neither fetches nor checks signatures.
struct TauriUpdateManifest {
    std::string version;              // trimmed; never empty
    std::optional<std::string> notes; // as published (HTML or plain text), trimmed
    std::vector<UpdateArtifact> artifacts;

    bool operator==(const TauriUpdateManifest&) const = default;
};

// Reads a manifest for a Mac whose architecture text is `architecture` ("aarch64" or "x86_64"):
// either a "platforms" object with one entry per platform key, or a single release with "url"
// and "signature" at the top level. None for a document that is not a strict JSON object, has no
// version, or offers this Mac no complete signed https release. Never throws.
[[nodiscard]] std::optional<TauriUpdateManifest>
parseTauriUpdateManifest(std::span<const std::uint8_t> data, std::string_view architecture);

// The entry of the "platforms" object meant for this Mac: "darwin-<architecture>", then
// "macos-<architecture>" (letter case ignored, skipped when not an object), else the first
// universal macOS entry; none when nothing fits.
[[nodiscard]] const JSON* selectTauriPlatformEntry(const JSON& platforms,
                                                   std::string_view architecture);

// The entry (or top-level object) has a non-blank "signature" and a "url" that is an https
// address with a host.
[[nodiscard]] bool isCompleteTauriRelease(const JSON& entry);

// The artifact of one complete entry; none when the entry is not complete.
[[nodiscard]] std::optional<UpdateArtifact>
makeTauriUpdateArtifact(const JSON& entry, UpdateArtifactArchitecture architecture,
                        std::string_view version);

// The architecture a platform key names: universal, Apple silicon ("darwin-aarch64",
// "macos-silicon"), Intel; unspecified when it names none or both Apple silicon and Intel.
[[nodiscard]] UpdateArtifactArchitecture tauriPlatformArchitecture(std::string_view platformKey);

} // namespace veltrane
