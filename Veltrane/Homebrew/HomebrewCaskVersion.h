#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Homebrew/HomebrewCatalogCask.h"
#include "Veltrane/Model/AppVersionMetadata.h"

// Which version a Homebrew cask offers. A cask states its version in `version` (which may carry a
// build after a comma, "1.2.3,456", or after a hyphen, "1.2.3-456", or be the word "latest"),
// `bundleShortVersion` and `bundleVersion`; these rules turn them into the offered version, its
// build and its metadata. Every function is pure.
namespace veltrane {

// The version a cask version text offers: trimmed; the part before the first comma ("1.2.3,456"
// gives "1.2.3", ",7" gives "7"); and a hyphen suffix dropped after a dotted number unless it is a
// pre-release label ("5.0-1234" gives "5.0", "2.0-beta1" stays). None for absent or blank text.
[[nodiscard]] std::optional<std::string>
normalizedCaskVersion(const std::optional<std::string>& version);

// The same rule under the names other parts of the application know it by.
[[nodiscard]] inline std::optional<std::string>
homebrewCaskDisplayVersion(const std::optional<std::string>& version) {
    return normalizedCaskVersion(version);
}
[[nodiscard]] inline std::optional<std::string>
normalizedHomebrewCaskVersion(const std::optional<std::string>& version) {
    return normalizedCaskVersion(version);
}

// Whether the text begins, in any letter case, with alpha, beta, rc, pre, preview, dev, nightly,
// canary, eap or snapshot ("rc1" and "beta-2" do; "xrc" does not).
[[nodiscard]] bool isPrereleaseLabel(std::string_view text);

// Whether the trimmed text is a dotted number, a hyphen and a numeric build ("1.2.3-455").
[[nodiscard]] bool isHyphenatedNumericVersion(std::string_view text);

// "base-build" for a `version` of the form "base,build" or "base-build" (a dotted number and a
// numeric build), when the cask's short version says so or, given an installed version that has
// that form too, when the download URL carries it.
[[nodiscard]] std::optional<std::string> hyphenatedCaskBuildVersion(
    const std::optional<std::string>& version, const std::optional<std::string>& bundleShortVersion,
    const std::optional<std::string>& url, const std::optional<std::string>& installedVersion);

// The offered version: a confirmed hyphenated build; else the normalised short version, unless
// both it and the normalised `version` are dotted numbers and `version` is newer (for the Creative
// Cloud cask the normalised `version` first); else the normalised `version`; else the raw short
// version or `version`, which may be the word "latest" (callers that must not offer it check).
[[nodiscard]] std::optional<std::string>
homebrewCaskLatestVersion(const std::optional<std::string>& installedVersion,
                          const HomebrewCatalogCask& cask);

// `bundleVersion`, trimmed, when the offered version is the normalised short version that build
// belongs to; never for the Creative Cloud cask.
[[nodiscard]] std::optional<std::string>
homebrewCaskLatestBuild(const std::optional<std::string>& installedVersion,
                        const HomebrewCatalogCask& cask);

// The metadata of the cask's offer: offered version and build, the packaging revision after the
// comma, the channel (from the version, then the token's channel suffix), the Creative Cloud
// display version and the raw `version`.
[[nodiscard]] AppVersionMetadata
homebrewCaskVersionMetadata(const std::optional<std::string>& installedVersion,
                            const HomebrewCatalogCask& cask);

// The display policy of the one cask whose versions need it (Creative Cloud); none for others.
[[nodiscard]] std::optional<AppVersionDisplayPolicy>
homebrewCaskVersionDisplayPolicy(const HomebrewCatalogCask& cask);

namespace homebrew_detail {
// The text split once at the first `separator` that follows a non-empty piece, empty pieces
// dropped, as the platform's split with one split does: ",,a,b,c" gives "a" and "b,c"; ",,"
// gives nothing.
[[nodiscard]] std::vector<std::string_view> splitOnce(std::string_view text, char separator);
// Non-empty text whose every character has the Unicode numeric property.
[[nodiscard]] bool isNumericText(std::string_view text);
} // namespace homebrew_detail

} // namespace veltrane
