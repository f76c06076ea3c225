#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Publisher tests and download routes of the Hermes agent.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Answers as for a row without a Hermes agent until the Hermes rules are built.
[[nodiscard]] bool isHermesAgentItem(const AppInventoryItem& item);

} // namespace veltrane
