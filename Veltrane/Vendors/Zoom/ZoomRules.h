#pragma once

#include <optional>
#include <string>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of Zoom.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Answers as for an item of another publisher until the Zoom rules are built.
[[nodiscard]] bool isZoomPublisherPackage(const AppInventoryItem& item);

// Reads no version until the Zoom rules are built.
[[nodiscard]] std::optional<std::string> zoomPackageURLVersion(const URL& url);

} // namespace veltrane
