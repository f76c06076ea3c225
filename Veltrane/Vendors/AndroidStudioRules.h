#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Android Studio and its component rows.

// Answers as for an item of another publisher until the Android Studio rules are built.
[[nodiscard]] bool isAndroidStudioApplicationItem(const AppInventoryItem& item);

// Answers as for a row that is no Android Studio component until the Android Studio rules are
// built.
[[nodiscard]] bool isReviewedAndroidComponentItem(const AppInventoryItem& item);

} // namespace veltrane
