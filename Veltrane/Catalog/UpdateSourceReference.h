#pragma once

// Readers of update-source references typed or pasted as free text: a GitHub repository, an App
// Store product, a feed or a download address. Pasted text often carries Markdown link syntax,
// angle brackets, Markdown escapes, list bullets and invisible characters; these readers see
// through them. All are pure and never fail: unreadable text gives none (or false).

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// The class of an address text.
enum class UpdateSourceReferenceKind {
    appStore,
    gitHubRepository,
    appcast,
    downloadArtifact,
    otherWebPage,
    notAWebURL,
};

// Lower-case scheme names an address may use.
using AllowedURLSchemes = std::set<std::string, std::less<>>;

// The text without stray bullets, middle dots and zero-width characters at either end, nor their
// percent-encoded forms at the end. White space is left alone.
[[nodiscard]] std::string cleanedReferenceText(std::string_view text);

// The target of a Markdown link "[title](target)" when the trimmed text is one and the target is
// not empty; otherwise the trimmed text.
[[nodiscard]] std::string markdownLinkTarget(std::string_view text);

// The address in a pasted text: link syntax, angle brackets, stray characters and the Markdown
// escapes "\&" and "\_" removed. None unless it parses with a scheme from `allowedSchemes`
// (compared in lower case) and a non-blank host. The URL is kept as written.
[[nodiscard]] std::optional<URL> parseWebURL(std::string_view text,
                                             const AllowedURLSchemes& allowedSchemes);

// "owner/repository" from exactly two names (a ".git" ending of the second dropped), each made
// only of ASCII letters, digits, "_", "." and "-".
[[nodiscard]] std::optional<std::string> repositoryReference(const std::vector<std::string>& names);

// A GitHub repository named by "owner/repository", or by an https address of a repository page
// on the web host or of a repository endpoint on the REST API host.
[[nodiscard]] std::optional<std::string> gitHubRepositoryReference(std::string_view text);

// The digits (5 to 20) of an App Store product named by its number, by a phrase such as
// "Mac App Store id: 123456789", or by the https address of its product page.
[[nodiscard]] std::optional<std::string> appStoreIdentifier(std::string_view text);

// Whether the address names a downloadable file: its path ends with a download extension, or a
// query item "extension", "format" or "type" names one.
[[nodiscard]] bool isDownloadArtifactURL(const URL& url);

// Whether the address looks like an update feed: not a download, and "appcast" in its path or
// query, or a path ending in ".xml".
[[nodiscard]] bool isAppcastURL(const URL& url);

[[nodiscard]] UpdateSourceReferenceKind classifyUpdateSourceReference(std::string_view text);

// The decoded path split at "/", empty pieces dropped: "/repos/o/r/" gives "repos", "o", "r".
[[nodiscard]] std::vector<std::string> urlPathPieces(const URL& url);

} // namespace veltrane
