#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"

// Reading GitHub's release documents and choosing the release to offer: which release of a
// repository counts, what version and build it stands for, and its short release-notes text.
namespace veltrane {

// One release as GitHub's REST API returns it. Every field is read leniently: a missing key, a
// null or a value of the wrong type gives the default, and one asset that does not decode empties
// the asset list (which can make the release unusable) without failing the release.
struct GitHubProvenanceReleaseResponse {
    std::string tagName;
    std::optional<std::string> name;
    std::optional<URL> htmlURL;
    std::optional<std::string> body;
    bool draft = false;
    bool prerelease = false;
    std::vector<GitHubReleaseDownloadAsset> assets;

    bool operator==(const GitHubProvenanceReleaseResponse&) const = default;
};

// Fails only when the value is not a JSON object.
[[nodiscard]] GitHubProvenanceReleaseResponse
decodeJSON(const JSONReader& reader, std::type_identity<GitHubProvenanceReleaseResponse>);

// The release to offer from a response body: with prereleases the list form (an array of
// releases), otherwise the single form (one release, the repository's latest). Drafts are never
// offered; without prereleases neither are releases GitHub marks as such or whose tag does not
// read as stable ("v2.0-beta.1"). With a repository, releases that have an asset fit for this Mac
// are preferred; when none has, every kept release competes. The best by `gitHubReleasePrecedes`
// wins. Throws JSONDecodingError when the body is not JSON or not the expected form.
[[nodiscard]] std::optional<GitHubProvenanceReleaseResponse>
selectGitHubRelease(std::string_view body, bool includesPrereleases,
                    const std::optional<std::string>& repository,
                    VeltraneArchitecture architecture);

// Whether `a` is offered before `b`: the newer version (the metadata's marketing version, else the
// tag), then the greater build when both have one, then the stable release over a pre-release,
// then the tag that sorts first by bytes.
[[nodiscard]] bool gitHubReleasePrecedes(const GitHubProvenanceReleaseResponse& a,
                                         const GitHubProvenanceReleaseResponse& b);

// The version metadata of a release from its tag (`primary`) and name (`secondary`). A tag in a
// dated ("nightly-1.4.0-2024-03-05-117") or numbered ("v1.2.3-build-45") build form gives version
// and build; a name in such a form counts only when the tag carries no well-formed version or the
// same one. Otherwise the version text of the tag (else the name) without a build. Never fails.
[[nodiscard]] AppVersionMetadata
gitHubReleaseVersionMetadata(const std::optional<std::string>& primary,
                             const std::optional<std::string>& secondary, bool isPrerelease);

// The version a tag or title carries: "v1.2.3" gives "1.2.3", "Release 2.0" gives "2.0",
// "4.5.6-build-78" gives "4.5.6", "nightly" stays "nightly". None for an absent or blank text.
[[nodiscard]] std::optional<std::string>
gitHubReleaseVersionText(const std::optional<std::string>& text);

// The version a release tag names, for callers that fall back to the tag itself: the version text
// of the tag when it begins with a digit ("v1.2.3" gives "1.2.3"); none for a blank tag or one
// that names no version ("nightly").
[[nodiscard]] std::optional<std::string>
gitHubReleaseTagVersion(const std::optional<std::string>& tag);

// Version and build of a dated build tag (its date must exist in the calendar) or a numbered
// build tag; none for any other text.
[[nodiscard]] std::optional<AppVersionMetadata>
gitHubDatedBuildVersionMetadata(std::string_view text, bool isPrerelease);

// The first 1200 user-perceived characters of the trimmed body; none when absent or blank.
[[nodiscard]] std::optional<std::string>
gitHubReleaseNotesExcerpt(const std::optional<std::string>& body);

} // namespace veltrane
