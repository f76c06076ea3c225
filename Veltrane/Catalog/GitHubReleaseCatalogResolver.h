#pragma once

// The resolver of update sources that name a GitHub repository: the repository's latest release
// gives the version, the download chosen among its assets, the downloadable artifacts with their
// published digests and the release notes.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Catalog/CatalogReleaseResponses.h"
#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The REST API base the latest-release address is built on.
inline constexpr std::string_view gitHubReleaseAPIBase = "https://api.github.com";

// The message of a reviewed source whose asset selector does not single out one download.
inline constexpr std::string_view gitHubAssetSelectorMessage =
    "The reviewed GitHub asset selector did not resolve to exactly one compatible artifact.";

// None without an owner or repository (or when they do not form an address), without a request.
// Fetch and decoding errors pass unchanged; a reviewed (automatic or review-first) source whose
// name or pattern does not find exactly one compatible asset of the repository throws
// CatalogProviderError.commandFailed. A metadata-only source reports version and notes only.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveGitHubReleases(const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
                      const CatalogMetadataFetch& fetch, std::stop_token stop = {});

// A reviewed file-name pattern where "*" stands for any run of characters, compared without
// regard to letter case; a pattern without "*" must equal the whole name. An empty pattern or one
// longer than 255 characters matches nothing.
[[nodiscard]] bool assetNameMatchesPattern(std::string_view name, std::string_view pattern);

// Whether an asset's file name admits the host: a universal name, one naming both or neither
// architecture, or one naming only the host's own. On an unknown host a name naming exactly one
// never admits.
[[nodiscard]] bool gitHubAssetNameAdmitsHost(std::string_view name,
                                             VeltraneArchitecture architecture);

} // namespace veltrane
