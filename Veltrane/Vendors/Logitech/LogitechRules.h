#pragma once

#include <optional>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of Logitech.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Answers as for an item of another publisher until the Logitech rules are built.
[[nodiscard]] bool isLogiOptionsPlusItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Logitech rules are built.
[[nodiscard]] bool isLogiTunePublisherDownloadItem(const AppInventoryItem& item,
                                                   const std::optional<URL>& url);

} // namespace veltrane
