#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/URL.h"

// Small pure comparisons and readings that the scanner and catalog resolution share. The helper
// bundle table (`isVendorHelperBundle`) lives with the inspection rules and the bundle byte
// counter (`computeBundleFileSize`) with the inspection caches, where bundle inspection uses them.
// Everything here is synchronous, has no side effects and may run on any thread.
namespace veltrane {

// The installed copy is unchanged: equal id, path, bundle identifier, version and build (exact
// texts), last-modified date (both absent or equal), source, signing status, team identifier,
// architectures (same labels in the same order) and appcast URL. Fields that change without the
// copy changing (running state, size on disk, offer) are not compared.
[[nodiscard]] bool hasSameInstalledIdentity(const AppInventoryItem& item,
                                            const AppInventoryItem& other);

// The update offer is unchanged: equal update channel, status, latest version and build, offered
// artifact fingerprint, update-check error, App Store verification issue, Homebrew cask token,
// cask version, cask confirmation and catalog update policy (both absent or equal).
[[nodiscard]] bool hasSameUpdateOffer(const AppInventoryItem& item, const AppInventoryItem& other);

// The ordering test of a sort by name: the first item's name comes before the second's under the
// localized case-insensitive comparison. Equal names give false, so such a sort keeps no
// particular order among them.
[[nodiscard]] bool precedesByName(const AppInventoryItem& first, const AppInventoryItem& second);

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
