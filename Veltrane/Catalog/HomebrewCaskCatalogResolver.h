#pragma once

// The resolver of update sources that name a Homebrew cask: the Homebrew JSON API's cask document
// gives the version, the download for this Mac and the cask facts that later decide how the
// application may be updated.

#include <optional>
#include <stop_token>
#include <string_view>

#include "Veltrane/Catalog/AppcastCatalogResolver.h"
#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Platform/HostFacts.h"
#include "Veltrane/Services/HostArchitecture.h"

namespace veltrane {

inline constexpr std::string_view homebrewAPIBase = "https://formulae.brew.sh";

// The token is the first of `packageName`, `projectName`, `label`, `repo` that is not blank,
// trimmed, and must consist of letters, digits and "._@+-". The cask document is decoded with
// the variation of this Mac's bottle tag. None (without a request) for a missing or malformed
// token; none for a cask whose decoded token differs in any way, a disabled cask, or one not made
// for this Mac. Fetch and decoding errors pass unchanged.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveHomebrewCask(const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
                    const CatalogMetadataFetch& fetch, std::stop_token stop = {},
                    const OperatingSystemVersion& system = catalogResolverSystemVersion());

} // namespace veltrane
