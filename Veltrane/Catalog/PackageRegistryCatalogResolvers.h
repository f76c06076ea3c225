#pragma once

// Resolvers of update sources published as language-registry packages: the npm registry's
// package document and PyPI's project document give the newest version and, where they name one,
// the download. They report no digests, artifacts or release notes.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"

namespace veltrane {

inline constexpr std::string_view npmRegistryBase = "https://registry.npmjs.org";
inline constexpr std::string_view pypiBase = "https://pypi.org";

// A package name as it goes into a registry address: Unicode letters, marks and digits and
// "-._~@" stay, everything else (the slash included) becomes percent-encoded UTF-8, so
// "@scope/tool" gives "@scope%2Ftool". None for a text that is not UTF-8.
[[nodiscard]] std::optional<std::string> registryPercentEncodedName(std::string_view name);

// The package named by `packageName`, else `repo`: the "latest" dist tag's version and that
// version's tarball. None without a name or without a "latest" tag; fetch and decoding errors
// pass unchanged.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveNpmPackage(const CuratedCatalogUpdateSource& source, const CatalogMetadataFetch& fetch,
                  std::stop_token stop = {});

// The project named by `projectName`, `packageName` or `repo`: its version and the file picked
// by the reviewed name (exact) or pattern, else the first file of the release.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolvePyPIProject(const CuratedCatalogUpdateSource& source, const CatalogMetadataFetch& fetch,
                   std::stop_token stop = {});

} // namespace veltrane
