#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of TinkerTool.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Accepts no download until the TinkerTool rules are built.
[[nodiscard]] bool isTinkerToolPublisherDownload(const URL& url);

} // namespace veltrane
