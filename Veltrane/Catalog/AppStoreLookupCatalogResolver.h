#pragma once

// The resolver of update sources that name an App Store product: the public lookup service's
// answer gives the current version, the product page and the release notes.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

inline constexpr std::string_view appStoreLookupHost = "itunes.apple.com";
inline constexpr std::string_view defaultAppStoreLookupCountry = "us";

// https://<lookup host>/lookup?id=<identifier>&country=<country lower-cased>&entity=macSoftware,
// the values percent-encoded where the query needs it; none when the parts form no URL.
[[nodiscard]] std::optional<URL> appStoreLookupURL(std::string_view appID,
                                                   std::string_view country);

// None without an identifier, and for an answer without a Mac product; fetch and decoding errors
// pass unchanged.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveAppStoreLookup(const CuratedCatalogUpdateSource& source, const CatalogMetadataFetch& fetch,
                      std::stop_token stop = {});

} // namespace veltrane
