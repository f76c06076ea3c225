#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// What the App Store subsystems know about an item.
//
// Rules the inventory model states as members of its item (`AppInventoryItem.x`) are free
// functions `x(const AppInventoryItem&)` here, so this header needs only the item's forward
// declaration.

// Knows of no newer App Store listing until the App Store operations are built.
[[nodiscard]] bool hasNewerAppleListing(const AppInventoryItem& item);

} // namespace veltrane
