#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// The macOS row, Apple's system applications and the Command Line Tools.

// Offers no system update until the system software updates are built.
[[nodiscard]] bool appleSystemItemHasUpdate(const AppInventoryItem& item);

// Answers as for an item that is no Apple system software until the system software updates are
// built.
[[nodiscard]] bool isAppleSystemApplication(const AppInventoryItem& item);

// Answers as for a row other than the Command Line Tools until the system software updates are
// built.
[[nodiscard]] bool isXcodeCommandLineToolsItem(const AppInventoryItem& item);

} // namespace veltrane
