#pragma once

#include <string>
#include <string_view>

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

// How the Command Line Tools row shows its version. The package version carries the release,
// two or three further numbers and a ten-digit build stamp ("16.4.0.0.1.1747106510"): a text of
// five or six dot-separated components, each of ASCII digits only, the last exactly ten of them,
// shows as its first three components, the third left out when it is "0" ("16.4"). Any other
// text shows unchanged.
[[nodiscard]] std::string commandLineToolsDisplayVersion(std::string_view version);

} // namespace veltrane
