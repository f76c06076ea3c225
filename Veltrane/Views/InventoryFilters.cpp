#include "Veltrane/Views/InventoryFilters.h"

#include "Veltrane/Support/Localization.h"

namespace veltrane {

std::string localizedTitle(InventoryUpdateCategory category) {
    switch (category) {
    case InventoryUpdateCategory::applications:
        return localized("Applications");
    case InventoryUpdateCategory::formulae:
        return localized("Formulae");
    case InventoryUpdateCategory::packages:
        return localized("Packages");
    case InventoryUpdateCategory::plugins:
        return localized("Plugins");
    case InventoryUpdateCategory::components:
        return localized("Software Components");
    case InventoryUpdateCategory::macOS:
        return "macOS";
    }
    return {};
}

std::string architectureDisplayText(InventoryArchitectureFilter filter) {
    switch (filter) {
    case InventoryArchitectureFilter::appleSilicon:
        return localized("Apple Silicon");
    case InventoryArchitectureFilter::intel:
        return localized("Intel");
    case InventoryArchitectureFilter::universal:
        return localized("Universal");
    case InventoryArchitectureFilter::unknown:
        return localized("Unknown");
    }
    return {};
}

std::string title(InventoryInstalledLocationFilter filter) {
    switch (filter) {
    case InventoryInstalledLocationFilter::systemApplications:
        return localized("System Applications");
    case InventoryInstalledLocationFilter::globalApplications:
        return localized("Applications");
    case InventoryInstalledLocationFilter::userApplications:
        return localized("User Applications");
    case InventoryInstalledLocationFilter::homebrewPrefix:
        return localized("Homebrew Prefix");
    case InventoryInstalledLocationFilter::other:
        return localized("Other Locations");
    }
    return {};
}

std::string title(InventoryLastCheckedFilter filter) {
    switch (filter) {
    case InventoryLastCheckedFilter::last24Hours:
        return localized("Last 24 Hours");
    case InventoryLastCheckedFilter::last7Days:
        return localized("Last 7 Days");
    case InventoryLastCheckedFilter::last30Days:
        return localized("Last 30 Days");
    case InventoryLastCheckedFilter::never:
        return localized("Never Checked");
    }
    return {};
}

std::string title(RecentlyUpdatedSortOrder order) {
    switch (order) {
    case RecentlyUpdatedSortOrder::newestFirst:
        return localized("Newest First");
    case RecentlyUpdatedSortOrder::oldestFirst:
        return localized("Oldest First");
    }
    return {};
}

} // namespace veltrane
