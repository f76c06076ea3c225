#pragma once

#include <string>

#include "Veltrane/Model/InventoryUpdateCategory.h"

namespace veltrane {

// The inventory list's sidebar filters and sort order, and the titles of the update categories.
// Which items a category or filter admits, and how the list sorts, belong to the list and the
// rules that ask for them.

enum class InventoryArchitectureFilter { appleSilicon, intel, universal, unknown };

enum class InventoryInstalledLocationFilter {
    systemApplications,
    globalApplications,
    userApplications,
    homebrewPrefix,
    other,
};

enum class InventoryLastCheckedFilter { last24Hours, last7Days, last30Days, never };

enum class RecentlyUpdatedSortOrder { newestFirst, oldestFirst };

// "macOS" is a product name and stays untranslated; every other title is localized.
[[nodiscard]] std::string localizedTitle(InventoryUpdateCategory category);
[[nodiscard]] std::string architectureDisplayText(InventoryArchitectureFilter filter);
[[nodiscard]] std::string title(InventoryInstalledLocationFilter filter);
[[nodiscard]] std::string title(InventoryLastCheckedFilter filter);
[[nodiscard]] std::string title(RecentlyUpdatedSortOrder order);

} // namespace veltrane
