#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// One release asset named by a GitHub web download URL, either of a tagged release
// ("/owner/repo/releases/download/<tag>/<file>") or of the latest-release alias
// ("/owner/repo/releases/latest/download/<file>").
struct ReviewedGitHubReleaseAsset {
    // Owner and repository name, each lower-cased, joined by "/".
    std::string repository;
    // The asset file name as it stands in the URL's path (letter case kept).
    std::string name;
    // True for the latest-release download alias.
    bool usesLatestAlias = false;
    // The normalised release tag; absent for the latest-release alias.
    std::optional<std::string> releaseVersionIdentity;

    bool operator==(const ReviewedGitHubReleaseAsset&) const = default;

    // The release tag as a version identity: trimmed of white space and line breaks (absent when
    // nothing is left), and a leading "v" or "V" dropped when a number follows it directly
    // ("v1.2" -> "1.2"; "version", "v" and "1.2" stay as they are).
    [[nodiscard]] static std::optional<std::string>
    releaseVersionIdentityFromTag(std::optional<std::string_view> tag);

    // The asset of an https download URL on GitHub's web host (scheme and host ignoring case)
    // without user, password, port, query or fragment, whose path has exactly six non-empty
    // pieces: owner, repository, "releases", then "download", tag, file or "latest", "download",
    // file ("releases", "download" and "latest" ignoring case). A tagged URL must have a tag that
    // gives a version identity. Absent for anything else.
    [[nodiscard]] static std::optional<ReviewedGitHubReleaseAsset> fromURL(const URL& url);
};

} // namespace veltrane
