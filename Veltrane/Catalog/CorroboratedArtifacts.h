#pragma once

#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/UpdateArtifact.h"

namespace veltrane {

// The artifact list of an entry whose release a second entry (the witness) corroborates by
// naming the exact download and its digest: the witness's download becomes one GitHub release
// artifact, which takes the place of every artifact of `base` with the same file name (or is
// appended when there is none) and keeps what was known about that file. Empty when the witness
// names no download or no digest.
[[nodiscard]] std::vector<UpdateArtifact> corroboratedArtifacts(const CatalogEntry& witness,
                                                                const CatalogEntry& base);

} // namespace veltrane
