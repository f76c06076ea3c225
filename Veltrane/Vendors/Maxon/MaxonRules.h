#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Maxon applications.

// Answers as for an item of another publisher until the Maxon rules are built.
[[nodiscard]] bool isMaxonCinema4DItem(const AppInventoryItem& item);

} // namespace veltrane
