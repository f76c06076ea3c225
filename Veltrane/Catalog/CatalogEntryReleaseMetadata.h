#pragma once

#include <optional>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppReleaseMetadata.h"

namespace veltrane {

// The release a catalog entry offers, as the detail views and the release-track rows show it for
// the requested track. A public version (or a public build) is informational; an App Store catalog
// listing is informational too; everything else is the source's own offer. Texts are trimmed and
// blank ones dropped. Absent when the entry names no version, build, channel or package revision
// and has neither a download nor a release-notes address. Pure; never fails.
[[nodiscard]] std::optional<AppReleaseMetadata> releaseMetadata(const CatalogEntry& entry,
                                                                AppReleaseTrack track);

} // namespace veltrane
