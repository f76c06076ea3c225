#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Publisher tests and download routes of Cua Driver.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Answers as for an item of another publisher until the Cua Driver rules are built.
[[nodiscard]] bool hasCuaDriverInPlaceUpdate(const AppInventoryItem& item);

} // namespace veltrane
