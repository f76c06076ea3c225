#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Veltrane/Model/AppReleaseChannel.h"
#include "Veltrane/Model/AppReleaseMetadata.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Model/UpdateCompatibilityEvidence.h"
#include "Veltrane/Sources/ApplicationUpdateFeedFormat.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The outcome of one appcast check: the selected release, or an empty offer with the reason.
// Where nothing is known a text is empty and an optional is absent.
struct SparkleUpdateCheckResult {
    std::string latestVersion; // display version of the selected release
    std::string latestBuild;   // the bundle version the feed announces
    std::optional<URL> downloadURL{};
    std::optional<URL> releaseNotesURL{};
    std::optional<std::string> releaseNotesSummary{};
    std::optional<std::string> archiveSignature{};    // EdDSA, base64
    std::optional<std::string> archiveDSASignature{}; // DSA, base64
    std::optional<std::int64_t> archiveLength{};
    std::optional<std::string> expectedSHA256{};
    // The downloadable files of the selected release.
    std::vector<UpdateArtifact> updateArtifacts{};
    ApplicationUpdateFeedFormat feedFormat = ApplicationUpdateFeedFormat::sparkleAppcast;
    AppReleaseTrack releaseTrack = AppReleaseTrack::ga;
    std::optional<std::string> channel{};
    std::optional<AppReleaseMetadata> gaRelease{};
    std::optional<AppReleaseMetadata> betaRelease{};
    Date checkedAt{};
    std::optional<std::string> errorDescription{};
    std::optional<UpdateCompatibilityEvidence> compatibilityEvidence{};
    std::optional<AppReleaseChannel> confirmedInstalledReleaseChannel{};

    bool operator==(const SparkleUpdateCheckResult&) const = default;
};

} // namespace veltrane
