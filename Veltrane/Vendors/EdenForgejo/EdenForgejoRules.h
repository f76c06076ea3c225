#pragma once

#include <optional>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/EdenForgejoInstallPolicy.h"
#include "Veltrane/Model/ReviewedInstalledExecutable.h"

namespace veltrane {

// Publisher tests and download routes of the emulator of the reviewed Forgejo release.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Finds no reviewed installed release until the emulator rules are built.
// (`EdenForgejoInstallPolicy.matchingInstalledRelease`.)
[[nodiscard]] std::optional<ReviewedInstalledExecutable>
matchingInstalledRelease(const EdenForgejoInstallPolicy& policy, const AppInventoryItem& item);

} // namespace veltrane
