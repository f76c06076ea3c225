#pragma once

// What the inventory restores from the store at launch.

#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Persistence/ModelContainer.h"

namespace veltrane {

// One item per application for its latest successful update (an install the application
// verified, or an update observed outside it or through Homebrew), newest first; an item without
// an update date sorts last. Applications without a stored record are left out. Only reads.
[[nodiscard]] std::vector<AppInventoryItem> loadRecentlyUpdatedApplications(ModelContext& context);

} // namespace veltrane
