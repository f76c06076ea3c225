#pragma once

#include <string>

namespace veltrane {

// The inventory list's update categories, sidebar filters and sort order, with their titles.
// Which items a category or filter admits, and how the list sorts, belong to the list and the
// rules that ask for them.

// The categories under which updates are listed and run.
enum class InventoryUpdateCategory { applications, formulae, packages, plugins, components, macOS };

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
