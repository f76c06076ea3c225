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

// Takes every row for a Mac application, as for a bundle without the wrapper of an iPhone or iPad
// application, until the installed App Store identity is built.
[[nodiscard]] bool isNativeMacApp(const AppInventoryItem& item);

} // namespace veltrane
