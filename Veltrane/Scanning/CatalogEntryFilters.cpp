#include "Veltrane/Scanning/CatalogEntryFilters.h"

#include <algorithm>
#include <optional>

#include "Veltrane/Catalog/CatalogEntryOffer.h"

namespace veltrane {

std::vector<CatalogEntry> catalogEntriesExcludingPrereleases(
    const std::vector<CatalogEntry>& entries,
    const std::map<std::string, AppReleaseChannel>& channelsByVersion) {
    std::vector<CatalogEntry> kept;
    for (const auto& entry : entries) {
        std::optional<AppReleaseChannel> mapped;
        if (entry.latestVersion) {
            if (const auto found = channelsByVersion.find(*entry.latestVersion);
                found != channelsByVersion.end()) {
                mapped = found->second;
            }
        }
        if (entry.provider == CatalogEntry::Provider::homebrewCask && !mapped) {
            continue;
        }
        std::optional<AppReleaseChannel> channel = mapped;
        if (!channel) {
            if (const auto metadata = offeredVersionMetadata(entry)) {
                channel = metadata->releaseChannel;
            }
        }
        if (!channel || !isPrerelease(*channel)) {
            kept.push_back(entry);
        }
    }
    return kept;
}

void sortRejectionTallies(std::vector<ApplicationInspectionRejectionTally>& tallies) {
    std::sort(tallies.begin(), tallies.end(), [](const auto& left, const auto& right) {
        return toRawValue(left.first) < toRawValue(right.first);
    });
}

} // namespace veltrane
