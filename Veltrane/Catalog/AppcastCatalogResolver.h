#pragma once

// Resolvers for update sources that point at a publisher's own feed (a Sparkle appcast or a
// property-list software-update feed), and the choices among feed items that other resolvers
// share. A feed is read over https only; of its items only stable releases this Mac can install
// are offered.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Platform/HostFacts.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Sources/SparkleAppcastItem.h"

namespace veltrane {

// The running system's version as the resolvers compare it; on Linux the assumed release.
[[nodiscard]] OperatingSystemVersion catalogResolverSystemVersion();

// None without a feed address; CatalogProviderError.commandFailed ("Sparkle appcast metadata
// must use HTTPS.") for an address that is not https with a host, before any request. Fetch and
// parser errors pass unchanged. A metadata-only source reports no download and no digest.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveSparkleAppcast(const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
                      const CatalogMetadataFetch& fetch, std::stop_token stop = {},
                      const OperatingSystemVersion& system = catalogResolverSystemVersion());

// The same for property-list feeds ("Software update property-list metadata must use HTTPS.");
// an XML appcast at the address gives none.
[[nodiscard]] std::optional<ResolvedCatalogMetadata> resolveSoftwareUpdatePropertyList(
    const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
    const CatalogMetadataFetch& fetch, std::stop_token stop = {},
    const OperatingSystemVersion& system = catalogResolverSystemVersion());

// The newest item: by the build versions when both have one (build labels, then numbers), by
// the version labels when that ties or a build is missing. Equal items keep the earlier one.
[[nodiscard]] std::optional<SparkleAppcastItem>
newestAppcastItem(const std::vector<SparkleAppcastItem>& items);

// The short version when non-empty, else the version when non-empty.
[[nodiscard]] std::optional<std::string> appcastItemDisplayVersion(const SparkleAppcastItem& item);

// Without a prefix the first item. With one, the newest (by the full comparison) of the items
// whose short version (else version) begins with it, case-sensitive; ties keep the earlier.
[[nodiscard]] std::optional<SparkleAppcastItem>
newestAppcastItemWithVersionPrefix(const std::vector<SparkleAppcastItem>& items,
                                   const std::optional<std::string>& prefix);

// Whether a feed's hardware requirements admit a host named "arm64", "x86_64" or "unknown": an
// absent or blank text and one without any word admit every host; otherwise one of its words
// must name the host's architecture (on an unknown host, be the word "unknown").
[[nodiscard]] bool sparkleHardwareRequirementsAllow(const std::optional<std::string>& requirements,
                                                    std::string_view hostArchitectureName);

} // namespace veltrane
