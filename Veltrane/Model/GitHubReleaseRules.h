#pragma once

#include <optional>
#include <string>
#include <string_view>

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

} // namespace veltrane
