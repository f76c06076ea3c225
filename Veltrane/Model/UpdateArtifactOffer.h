#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/UpdateArtifact.h"

namespace veltrane {

// Whether the artifact describes the item's offered-update fields: the same digest, Sparkle
// archive signatures and length, notarization status, version and build (when the artifact states
// them) and a compatible assisted-install flag. (`UpdateArtifact.matchesOfferedUpdate`; a free
// function because the artifact records cannot see the item.)
[[nodiscard]] bool matchesOfferedUpdate(const UpdateArtifact& artifact,
                                        const AppInventoryItem& item);

} // namespace veltrane
