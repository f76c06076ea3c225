#pragma once

// Buildin's download page links one versioned disk image per architecture on the publisher's
// download host. The image carries the expected identity and a stapled notarization ticket, but
// its embedded signature fails strict verification, so the artifact built here always asks for
// the user's approval of a trusted source.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

inline constexpr std::string_view buildinSiteHost = "buildin.ai";
inline constexpr std::string_view buildinDownloadHost = "cdn.buildin.ai";

// What the user is told about every Buildin download (the text is also the localization key).
inline constexpr std::string_view buildinApprovalNotice =
    "Buildin's official download has the expected app identity and a stapled notarization "
    "ticket, but its embedded Apple code signature does not pass strict verification. "
    "Installation requires explicit trusted-source approval.";

// Whether the host, lower-cased, is the site's domain or its www sub-domain.
[[nodiscard]] bool isBuildinSiteHost(const std::optional<std::string>& host);

// The disk image for this Mac from the download page (the source's, else the site's
// "/download"), as one artifact that needs assisted installation. None, without a request, when
// the page is not https on the site or the host architecture is unknown; none when the page is not
// UTF-8 or links no fitting image. Page fetch errors pass unchanged.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveBuildinDownloadPage(const CuratedCatalogUpdateSource& source,
                           VeltraneArchitecture architecture, const CatalogMetadataFetch& fetch,
                           std::stop_token stop);

// The first image link on the download host that fits the architecture ("-arm64" images on Apple
// silicon, unsuffixed ones on Intel), as (version, URL).
[[nodiscard]] std::optional<std::pair<std::string, URL>>
buildinPackageLink(std::string_view page, VeltraneArchitecture architecture);

} // namespace veltrane
