#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

struct CatalogEntry;

// GitHub's hosts for raw repository files and its REST API (the web host is gitHubWebHost).
inline constexpr std::string_view gitHubRawContentHost = "raw.githubusercontent.com";
inline constexpr std::string_view gitHubAPIHost = "api.github.com";

// The lower-cased owner (user or organisation) of an https GitHub URL without user information on
// the default port: the first path component on the web and raw-file hosts (a repository component
// must follow), the second on the API host after "repos" (a third must follow). The owner must
// match ^[A-Za-z0-9][A-Za-z0-9-]*$. None otherwise.
[[nodiscard]] std::optional<std::string> gitHubRepositoryOwner(const std::optional<URL>& url);

// True unless the item's appcast is on GitHub and one of its offered GitHub URLs (artifact
// downloads, update download, release notes) names another owner. URLs that give no owner are
// ignored.
[[nodiscard]] bool itemGitHubOwnerIsConsistent(const AppInventoryItem& item);

// The same test for a catalog entry against the installed item's appcast URL; the release notes
// and homepage count only for an entry whose source is a GitHub release.
[[nodiscard]] bool catalogEntryGitHubOwnerIsConsistent(const CatalogEntry& entry,
                                                       const std::optional<URL>& appcastURL);

// The text when it is exactly three non-empty dot-separated runs of Unicode number characters
// ("3.12.1", also in other scripts' digits); none otherwise.
[[nodiscard]] std::optional<std::string> threePartNumericVersion(std::string_view text);

} // namespace veltrane
