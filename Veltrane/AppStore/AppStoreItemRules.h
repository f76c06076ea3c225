#pragma once

#include "Veltrane/Model/AppInventoryItem.h"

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

// The status a row presents. Rows not distributed through the App Store present their stored
// status. An App Store row presents its stored status, with `appStoreManaged` shown as `current`,
// while it has no GA release, its GA release came from evidence other than the public App Store
// catalog (or from unnamed evidence), its status is `sourceConflict`, or a newer App Store listing
// is known; when the public catalog is its only release evidence it presents `current`.
[[nodiscard]] AppInventoryItem::UpdateStatus appStorePresentedStatus(const AppInventoryItem& item);

} // namespace veltrane
