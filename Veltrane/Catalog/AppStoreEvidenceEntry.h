#pragma once

// The single catalog entry an App Store copy is judged by: the App Store's own offer of an
// update filled from its lookup entry, or an entry that identifies the release without any
// download data.

#include <optional>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"

namespace veltrane {

// The first App Store update offer merged over the first App Store lookup entry; the offer alone
// unchanged; the lookup entry alone without its download; else the first curated or hosted entry
// on the App Store channel without its release and download. None when the list has none of
// these.
[[nodiscard]] std::optional<CatalogEntry>
appStoreCatalogEntry(const std::vector<CatalogEntry>& entries);

// The entry's identity, Homebrew facts and policy without any download data, public versions,
// tap requirement or own version equivalences; with `keepsOfferedRelease` also its versions,
// version metadata and release notes.
[[nodiscard]] CatalogEntry appStoreEvidenceEntry(const CatalogEntry& entry,
                                                 bool keepsOfferedRelease);

} // namespace veltrane
