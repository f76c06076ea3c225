#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Whether a package-manager row may be updated now.
//
// Rules the inventory model states as members of its item (`AppInventoryItem.x`) are free
// functions `x(const AppInventoryItem&)` here, so this header needs only the item's forward
// declaration.

// Offers no Composer update until the Composer package updates are built.
[[nodiscard]] bool canUpdateComposerPackage(const AppInventoryItem& item);

// Offers no Cargo update until the Cargo package updates are built.
[[nodiscard]] bool canUpdateCargoPackage(const AppInventoryItem& item);

// Offers no Go tool update until the Go tool updates are built.
[[nodiscard]] bool canUpdateGoTool(const AppInventoryItem& item);

// Offers no Python package update until the Python package updates are built.
[[nodiscard]] bool canUpdatePythonPackage(const AppInventoryItem& item);

// Verifies no Python launcher offer until the Python runtime updates are built.
[[nodiscard]] bool isVerifiedPythonLauncherOffer(const AppInventoryItem& item);

} // namespace veltrane
