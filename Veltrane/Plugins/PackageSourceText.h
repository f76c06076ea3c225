#pragma once

#include <string>

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Where the updates of package-manager, component and plug-in rows come from, in words.
//
// Rules the inventory model states as members of its item (`AppInventoryItem.x`) are free
// functions `x(const AppInventoryItem&)` here, so this header needs only the item's forward
// declaration.

// The short source name of the row. Names the item's install source (its source title) until the
// plug-in and package sources are built.
[[nodiscard]] std::string packageSourceName(const AppInventoryItem& item);

// The longer explanation of where the row's updates come from. Gives the help text of the item's
// install source until the plug-in and package sources are built.
[[nodiscard]] std::string sourceExplanation(const AppInventoryItem& item);

} // namespace veltrane
