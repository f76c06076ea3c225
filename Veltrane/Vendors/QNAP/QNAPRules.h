#pragma once

#include <optional>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of QNAP (Qfinder).
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Answers as for an item of another publisher until the QNAP rules are built.
[[nodiscard]] bool isQfinderPublisherDownloadItem(const AppInventoryItem& item,
                                                  const std::optional<URL>& url);

// Answers as for an item of another publisher until the QNAP rules are built.
[[nodiscard]] bool needsQfinderInstallationRepair(const AppInventoryItem& item);

} // namespace veltrane
