#pragma once

#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Publisher tests of Boom 3D. Rules the inventory model states as members of its item are free
// functions of the item here, so this header needs only the item's forward declaration.

inline constexpr std::string_view boom3DBundleIdentifier = "com.globaldelight.Boom3D";

// Answers as for an item of another publisher until the Boom 3D rules are built.
[[nodiscard]] bool isBoom3DItem(const AppInventoryItem& item);

} // namespace veltrane
