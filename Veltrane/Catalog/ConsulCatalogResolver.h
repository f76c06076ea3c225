#pragma once

// The Consul application is announced on its own website: the download page links the current
// disk image, named with its version, and the changelog page lists each version's changes.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The publisher's website; pages and downloads are accepted from this host only.
inline constexpr std::string_view consulWebsiteHost = "consul.app";
// At most this many characters of a changelog section are read when it has no end tag.
inline constexpr std::size_t consulChangelogSectionLimit = 5000;

// The version and disk image the download page links, with its release notes from the changelog.
// Throws CatalogProviderError (commandFailed) when the page URL (the source's, else the website's
// root) is not https on the publisher's host, before any request; page fetch errors pass
// unchanged. The changelog is optional: when it cannot be read the result has no summary. None
// when the page is not UTF-8 or links no disk image on the publisher's host.
[[nodiscard]] std::optional<ResolvedCatalogMetadata>
resolveConsulDownloadPage(const CuratedCatalogUpdateSource& source,
                          const CatalogMetadataFetch& fetch, std::stop_token stop);

// The first link to ".../releases/Consul-<version>.dmg" (an optional query kept) in the page,
// also inside script data with escaped quotes and slashes, resolved against the page and kept
// only when it is https on the publisher's host.
[[nodiscard]] std::optional<std::pair<std::string, URL>> consulDiskImageLink(std::string_view page,
                                                                             const URL& pageURL);

// The list items of the changelog section of `version` ("Version" then the number, an empty
// comment allowed between them, case-sensitive) as condensed plain-text lines; none when the
// section is missing or lists nothing.
[[nodiscard]] std::optional<std::string> consulChangelogSummary(std::string_view page,
                                                                std::string_view version);

// Script data with its escapes of "<", ">", "&", line breaks and quotes replaced by the
// characters they stand for.
[[nodiscard]] std::string unescapingScriptText(std::string_view text);

} // namespace veltrane
