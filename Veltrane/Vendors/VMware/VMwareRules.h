#pragma once

#include <optional>
#include <string>

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Publisher tests and download routes of VMware.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Answers as for an item of another publisher until the VMware rules are built.
[[nodiscard]] bool isReviewedVMwareFusionItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the VMware rules are built.
[[nodiscard]] bool isVMwareFusionItem(const AppInventoryItem& item);

// Gives no text until the VMware rules are built.
[[nodiscard]] std::optional<std::string>
vmwareFusionOfferedVersionText(const AppInventoryItem& item);

} // namespace veltrane
