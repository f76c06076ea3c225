#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Install routes of the vendor cases of the update installer.

// Answers as for an item without a vendor installer package until the vendor package route is
// built.
[[nodiscard]] bool requiresPackageInstallRoute(const AppInventoryItem& item);

} // namespace veltrane
