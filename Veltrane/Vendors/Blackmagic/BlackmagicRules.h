#pragma once

#include <optional>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/BlackmagicInstallerOwnership.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of Blackmagic.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Finds no ownership record until the Blackmagic rules are built.
[[nodiscard]] std::optional<BlackmagicInstallerOwnership>
blackmagicInstallerOwnership(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Blackmagic rules are built.
[[nodiscard]] bool isDaVinciResolveStandardInstall(const AppInventoryItem& item);

// Accepts no download location until the Blackmagic download resolver is built.
[[nodiscard]] bool resolveDaVinciResolveDownload(const URL& url,
                                                 const BlackmagicInstallerOwnership& ownership);

} // namespace veltrane
