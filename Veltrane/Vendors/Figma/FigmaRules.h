#pragma once

#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of Figma.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Answers as for an item of another publisher until the Figma rules are built.
[[nodiscard]] bool isFigmaItem(const AppInventoryItem& item);

// Accepts no download until the Figma rules are built.
[[nodiscard]] bool isFigmaPublisherDownloadURL(const URL& url, std::string_view version);

} // namespace veltrane
