#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// One downloadable release of an update feed: an appcast item with one of its enclosures (an
// item with two enclosures gives two records that share the item's metadata), or one entry of a
// property-list feed. Texts are trimmed; what the feed leaves out or states unusably is empty or
// absent, and judging such records is left to the release selection.
struct SparkleAppcastItem {
    std::string version;      // the machine (build) version
    std::string shortVersion; // the version for people
    std::optional<std::string> channel{};
    std::optional<std::string> minimumSystemVersion{};
    std::optional<std::string> hardwareRequirements{}; // the item's own element
    std::optional<URL> downloadURL{};                  // always https
    std::optional<URL> releaseNotesURL{};              // always https
    std::optional<std::string> releaseNotesSummary{};  // plain text or Markdown
    std::optional<Date> publicationDate{};
    std::optional<std::string> archiveSignature{};    // EdDSA, base64 as published
    std::optional<std::string> archiveDSASignature{}; // DSA, base64 as published
    std::optional<std::int64_t> archiveLength{};
    std::optional<std::string> expectedSHA256{}; // 64 lower-case hexadecimal digits
    int sourceItemIndex = 0;                     // position of the item in the feed
    std::optional<int> sourceEnclosureIndex{};   // absent for an item without enclosure
    UpdateArtifactArchitecture artifactArchitecture = UpdateArtifactArchitecture::unspecified;
    bool hasConflictingArchitectureEvidence = false;
    std::optional<std::string> enclosureHardwareRequirements{};
    std::optional<std::string> enclosureOperatingSystem{};
    std::optional<std::string> maximumSystemVersion{};
    std::optional<std::string> minimumUpdateVersion{};
    bool isInformationalUpdate = false;
    std::vector<std::string> informationalVersions{};
    std::vector<std::string> informationalBelowVersions{};
    std::optional<double> phasedRolloutInterval{}; // seconds per step; > 0 and finite
    bool isCriticalUpdate = false;
    std::optional<std::string> criticalUpdateBelowVersion{}; // as written, possibly empty

    // `shortVersion` when not empty, else `version` when not empty, else "Unknown".
    [[nodiscard]] std::string displayVersion() const;

    // Whether this release is newer than `other`: by the build versions when both have one and
    // they differ, else by the display versions.
    [[nodiscard]] bool isNewer(const SparkleAppcastItem& other) const;

    // Whether a phased rollout still holds this release back from a copy at `installedVersion`:
    // less than seven rollout steps have passed since publication, unless the release is
    // critical for that copy.
    [[nodiscard]] bool isPhasedRolloutPending(std::string_view installedVersion, Date now) const;

    bool operator==(const SparkleAppcastItem&) const = default;
};

// The architecture that hardware requirements such as "arm64" or "x86_64 intel" name: `arm64`
// for Apple silicon only, `x86_64` for Intel only, `unspecified` for both, neither or none.
[[nodiscard]] UpdateArtifactArchitecture
architectureFromHardwareRequirements(const std::optional<std::string>& requirements);

// The architecture a download's file name names: `universal`, or `arm64` / `x86_64` when it
// names only that one; `unspecified` for both, neither or no download.
[[nodiscard]] UpdateArtifactArchitecture
assetNameArchitecture(const std::optional<URL>& downloadURL);

} // namespace veltrane
