#pragma once

#include <optional>
#include <string>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of Warp.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Answers as for an item of another publisher until the Warp rules are built.
[[nodiscard]] bool isWarpItem(const AppInventoryItem& item);

// Accepts no download until the Warp rules are built.
[[nodiscard]] bool isWarpPublisherDownloadURL(const URL& url,
                                              const std::optional<std::string>& version);

} // namespace veltrane
