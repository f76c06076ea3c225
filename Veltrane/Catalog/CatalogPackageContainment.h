#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Publisher package downloads the curated catalog holds back while they are under review.

// Answers as for an item outside the blocked set until the curated catalog's package review is
// built.
[[nodiscard]] bool isCatalogPackageContainmentBlocked(const AppInventoryItem& item);

} // namespace veltrane
