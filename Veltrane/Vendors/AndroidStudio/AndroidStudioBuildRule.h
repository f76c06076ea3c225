#pragma once

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// For the Android Studio application, lets the status follow the exact IDE build. Until the
// Android Studio rules are built no row is recognised as that application, so every row comes
// back unchanged.
[[nodiscard]] AppInventoryItem applyAndroidStudioBuildRule(const AppInventoryItem& item);

} // namespace veltrane
