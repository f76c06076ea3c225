#pragma once

#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Publisher tests and download routes of Cascadeur.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Answers as for an item of another publisher until the Cascadeur rules are built.
[[nodiscard]] bool isCascadeurPublisherDownloadItem(const AppInventoryItem& item);

// Whether a version text is one of the publisher's year versions ("2024.2", "2024.2.1"): at most
// 32 characters, a year 20YY, then one or two dotted runs of one to three digits.
[[nodiscard]] bool isCascadeurYearVersion(std::string_view version);

} // namespace veltrane
