#include "Veltrane/Views/InventoryFilters.h"

#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(InventoryFiltersTest, CategoryFilterAndSortTitles) {
    using Category = InventoryUpdateCategory;
    const std::pair<Category, std::string_view> categories[] = {
        {Category::applications, "Applications"},
        {Category::formulae, "Formulae"},
        {Category::packages, "Packages"},
        {Category::plugins, "Plugins"},
        {Category::components, "Software Components"},
        {Category::macOS, "macOS"},
    };
    for (const auto& [category, text] : categories) {
        EXPECT_EQ(localizedTitle(category), text);
    }

    using Architecture = InventoryArchitectureFilter;
    const std::pair<Architecture, std::string_view> architectures[] = {
        {Architecture::appleSilicon, "Apple Silicon"},
        {Architecture::intel, "Intel"},
        {Architecture::universal, "Universal"},
        {Architecture::unknown, "Unknown"},
    };
    for (const auto& [filter, text] : architectures) {
        EXPECT_EQ(architectureDisplayText(filter), text);
    }

    using Location = InventoryInstalledLocationFilter;
    const std::pair<Location, std::string_view> locations[] = {
        {Location::systemApplications, "System Applications"},
        {Location::globalApplications, "Applications"},
        {Location::userApplications, "User Applications"},
        {Location::homebrewPrefix, "Homebrew Prefix"},
        {Location::other, "Other Locations"},
    };
    for (const auto& [filter, text] : locations) {
        EXPECT_EQ(title(filter), text);
    }

    using LastChecked = InventoryLastCheckedFilter;
    const std::pair<LastChecked, std::string_view> lastChecked[] = {
        {LastChecked::last24Hours, "Last 24 Hours"},
        {LastChecked::last7Days, "Last 7 Days"},
        {LastChecked::last30Days, "Last 30 Days"},
        {LastChecked::never, "Never Checked"},
    };
    for (const auto& [filter, text] : lastChecked) {
        EXPECT_EQ(title(filter), text);
    }

    EXPECT_EQ(title(RecentlyUpdatedSortOrder::newestFirst), "Newest First");
    EXPECT_EQ(title(RecentlyUpdatedSortOrder::oldestFirst), "Oldest First");
}

} // namespace
} // namespace veltrane
