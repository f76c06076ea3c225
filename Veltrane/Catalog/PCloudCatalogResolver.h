#pragma once

// pCloud's release-notes page lists releases, each with a version, a description and a public
// share link; the share link's page names the installer package.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

inline constexpr std::string_view pCloudSiteHost = "pcloud.com";
inline constexpr std::string_view pCloudPublicLinkHost = "u.pcloud.link";

// Whether the host, lower-cased, is the site's domain or its www sub-domain.
[[nodiscard]] bool isPCloudSiteHost(const std::optional<std::string>& host);

// Whether the URL is the universal pCloud Drive installer package of `version`: https on the
// publisher's domain or a sub-domain of it, a ".pkg" file (any case) named, ignoring case,
// "pCloud Drive <version> UNIVERSAL.pkg", and a version of two to four numbers.
[[nodiscard]] bool isPCloudDrivePackageURL(const URL& url, std::string_view version);

struct PCloudReleaseNote {
    std::string version;
    URL publicLinkURL;
    std::optional<std::string> summary;

    bool operator==(const PCloudReleaseNote&) const = default;
};

// The newest release from the release-notes page (the source's, else the site's macOS page), with
// its package from the share page when that can be read. None, without a request, when the page is
// not https on the site; none when it is not UTF-8 or lists no release. Page fetch errors pass
// unchanged; the share page is optional and only its package is lost when it fails.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolvePCloudReleaseNotes(const CuratedCatalogUpdateSource& source,
                          const CatalogMetadataFetch& fetch, std::stop_token stop);

// The first release note of the page with the first share link that follows its description;
// none when the link is not https on the public-link host.
[[nodiscard]] std::optional<PCloudReleaseNote> pCloudLatestReleaseNote(std::string_view page);

// The package the share page offers for download, when it is the installer of `version`.
[[nodiscard]] std::optional<URL> pCloudPackageURL(std::string_view sharePage,
                                                  std::string_view version);

} // namespace veltrane
