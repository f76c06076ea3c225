#pragma once

// Brave announces its current version in a one-line versions file per release channel and
// platform, and publishes its installer packages as assets of its GitHub releases.

#include <optional>
#include <stop_token>
#include <string_view>

#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Services/HostArchitecture.h"

namespace veltrane {

inline constexpr std::string_view braveVersionsHost = "versions.brave.com";
inline constexpr std::string_view braveRepository = "brave/brave-browser";
inline constexpr std::string_view braveInstallerAssetName = "Brave-Browser-universal.pkg";

// The version of the versions file for the channel ("release" unless the source names one) and
// this Mac's platform, with the universal installer package of the repository's latest release
// when that release is the very version the file names and its asset is a release download of the
// repository with a published digest. Fetch errors and a release that does not decode are thrown
// unchanged. None when the platform is unknown, a path text or the version is not a plain token,
// or the versions file is blank or not UTF-8.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveBraveVersions(const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
                     const CatalogMetadataFetch& fetch, std::stop_token stop);

} // namespace veltrane
