#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"

// Small rules about GitHub release downloads that the catalogs, the download manager, the
// installer and publisher trust share.
namespace veltrane {

// The web host whose release download URLs are recognised; subdomains do not count.
inline constexpr std::string_view gitHubWebHost = "github.com";

// A release asset's published digest in the form artifacts carry it: "sha256:" followed by 64
// lower-case hexadecimal digits. The input is trimmed of white space and line breaks, and one
// leading "sha256:" in any letter case is dropped; the rest must be exactly 64 ASCII hexadecimal
// digits in either case. Absent otherwise (and for absent input).
[[nodiscard]] std::optional<std::string>
normalizedGitHubDigest(std::optional<std::string_view> digest);

// True for an https URL (scheme in any case) on GitHub's web host (ignoring case) whose path,
// empty pieces dropped, has at least six pieces of the form
// /owner/name/releases/download/tag/file or /owner/name/releases/latest/download/file
// ("releases", "latest" and "download" ignoring case).
[[nodiscard]] bool isGitHubReleaseDownloadURL(const std::optional<URL>& url);

// True when the URL is a GitHub release download of the repository "owner/name": the repository
// text splits at its first "/" that follows a non-empty piece (empty pieces ignored, so
// "owner/name/extra" names owner and "name/extra"), and owner and name equal the URL's first two
// path pieces, ignoring case. A repository text without two pieces matches nothing.
[[nodiscard]] bool gitHubReleaseURLMatchesRepository(const std::optional<URL>& url,
                                                     std::string_view repository);

// One entry of a release's "assets" array as GitHub's REST API returns it. Other keys of the
// asset object are ignored.
struct GitHubReleaseDownloadAsset {
    std::string name;
    std::optional<URL> browserDownloadURL;
    std::optional<std::string> digest;

    bool operator==(const GitHubReleaseDownloadAsset&) const = default;
};

// "name" is a required string; "browser_download_url" and "digest" may be missing or null, but a
// present value must be a URL text and a string. A failing asset fails the list that holds it.
[[nodiscard]] GitHubReleaseDownloadAsset decodeJSON(const JSONReader& reader,
                                                    std::type_identity<GitHubReleaseDownloadAsset>);

// How well an asset fits as the installer of a Mac application on a host of `architecture`, or
// none when it does not fit at all. It needs an https download URL (of `repository`, "owner/name",
// when one is given); a name that is no command-line build and carries no word of another system,
// a checksum or sources; and a disk image, zip, 7-Zip, installer package or compressed tar (the
// last two kinds only when the name says macOS; a zip without that word only for a repository and
// a published digest). The score starts from the architecture the name names (140 for the host's
// own, 130 universal, 40 for none or both; a single other architecture or an unknown host
// rejects), 40 less without a macOS word, plus 25 for a disk image, 20 for a package, 15 for a zip
// and 5 for a usable published digest.
[[nodiscard]] std::optional<int>
gitHubReleaseAssetScore(const GitHubReleaseDownloadAsset& asset, VeltraneArchitecture architecture,
                        const std::optional<std::string>& repository);

// The product name an asset name carries: lower-cased, its last extension removed, then every
// version token ("-1.2.3", "_64") and platform token ("-macos", "-arm64", "-universal2") removed,
// and "-", "_", "." and spaces trimmed from both ends. "MyApp-2.4.1-macOS-arm64.dmg" gives "myapp".
[[nodiscard]] std::string gitHubReleaseAssetStem(std::string_view name);

// The acceptable assets, best first: the score plus 40 when the asset's stem is the repository's
// name (lower-cased); equal totals keep the release's order. Pure; never fails.
[[nodiscard]] std::vector<GitHubReleaseDownloadAsset>
rankedGitHubReleaseAssets(const std::vector<GitHubReleaseDownloadAsset>& assets,
                          VeltraneArchitecture architecture,
                          const std::optional<std::string>& repository);

// The artifact of a ranked asset: always assisted and marked as a GitHub release file; with a
// usable published digest it carries that digest, is review-first and adds `githubPublishedDigest`
// to `baseEvidence`, otherwise it is informational. The architecture is read from the download's
// file name; version and build are trimmed and dropped when empty.
[[nodiscard]] UpdateArtifact makeGitHubReleaseArtifact(
    const GitHubReleaseDownloadAsset& asset, std::optional<std::string_view> version,
    std::optional<std::string_view> build, std::set<UpdateArtifactEvidence> baseEvidence);

} // namespace veltrane
