#pragma once

// LM Studio's download page embeds, in its script data, a table of the current version (and
// build) per platform and architecture; the latest download has a fixed address per pair.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Services/HostArchitecture.h"

namespace veltrane {

inline constexpr std::string_view lmStudioSiteHost = "lmstudio.ai";

// The version the page announces for this Mac's platform ("darwin" unless the source names one)
// and architecture, with the publisher's latest-download address. Throws CatalogProviderError
// (commandFailed) before any request when the page (the source's, else the site's "/download")
// is not https; page fetch errors pass unchanged. None when the architecture is unknown and the
// source names none, when a path text or the version is not a plain token, when the page is not
// UTF-8 or has no table for the pair.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveLMStudioDownloadPage(const CuratedCatalogUpdateSource& source,
                            VeltraneArchitecture architecture, const CatalogMetadataFetch& fetch,
                            std::stop_token stop);

// (version, build) from the page's "versionsData" table for the platform and architecture; the
// build is read only when it is a quoted string.
[[nodiscard]] std::optional<std::pair<std::string, std::optional<std::string>>>
lmStudioVersionsData(std::string_view page, std::string_view platform,
                     std::string_view architecture);

// The quoted string value of `"key": "value"` in the text; none for any other kind of value.
[[nodiscard]] std::optional<std::string> jsonStringValue(std::string_view key,
                                                         std::string_view text);

} // namespace veltrane
