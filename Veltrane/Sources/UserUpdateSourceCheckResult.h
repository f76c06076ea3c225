#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Veltrane/Model/AppReleaseChannel.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Sources/UserUpdateSourceRecord.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The answer of one check of a user-added update source. A failed check carries an empty
// `latestVersion` and an `errorDescription`.
struct UserUpdateSourceCheckResult {
    UserUpdateSourceRecord record; // the record that was checked, unchanged
    std::string latestVersion;
    std::optional<std::string> latestBuild{};
    std::optional<URL> sourceURL{};
    std::optional<URL> releaseNotesURL{};
    std::optional<std::string> releaseNotesSummary{};
    std::optional<URL> downloadURL{};            // GitHub sources only
    std::optional<std::string> expectedSHA256{}; // "sha256:" + 64 lower-case hex digits
    // Every downloadable file of the release (GitHub sources only).
    std::vector<UpdateArtifact> updateArtifacts{};
    Date checkedAt{};
    std::optional<std::string> errorDescription{};
    std::optional<AppReleaseChannel> releaseChannel{};
    // The installed copy is a recorded download of the offered GitHub release file.
    bool recognizesInstalledGitHubRelease = false;

    bool operator==(const UserUpdateSourceCheckResult&) const = default;
};

} // namespace veltrane
