#pragma once

// The working values that the three stages of the catalog evidence application hand on, and the
// stage functions. Private to the Scanning implementation.

#include <optional>
#include <string>
#include <vector>

#include "Veltrane/Scanning/CatalogEvidenceApplication.h"

namespace veltrane::catalog_evidence {

struct WorkingValues {
    AppInventoryItem row;
    CatalogEntriesByKey adjustedEntries;
    CatalogProviderFailureMessages remainingFailures;
    std::optional<std::string> blackmagicFailure;
    std::vector<CatalogEntry> candidates;
    std::map<std::string, AppReleaseChannel> releaseChannelsByVersion;
    bool prereleasesAllowed = false;
    bool hasReceiptConflict = false;
    AppInventoryItem::Source resolvedSource = AppInventoryItem::Source::direct;
    std::optional<std::string> keystoneProductID;
    CatalogUpdateResolution resolution;
    // The check time of the item as it came in.
    std::optional<Date> originalCheckedAt;
};

// Either the operation's result (an early outcome) or the working values for the next stage.
struct StageOutcome {
    std::optional<AppInventoryItem> result;
    WorkingValues values;
};

[[nodiscard]] Date currentTime(const CatalogEvidenceApplicationContext& context);
[[nodiscard]] std::optional<CatalogEntry> chosenEntry(const WorkingValues& values);
[[nodiscard]] std::optional<AppVersionMetadata> entryVersionMetadata(const CatalogEntry& entry);
[[nodiscard]] bool includesBetaUpdates(const CatalogEvidenceApplicationContext& context);

[[nodiscard]] StageOutcome prepareCandidates(const CatalogEvidenceApplicationContext& context,
                                             const AppInventoryItem& item,
                                             const CatalogEntriesByKey& entriesByKey,
                                             const CatalogProviderFailureMessages& failures);
[[nodiscard]] StageOutcome writeBackResolution(const CatalogEvidenceApplicationContext& context,
                                               WorkingValues values);
[[nodiscard]] AppInventoryItem
applyClosingPolicies(const CatalogEvidenceApplicationContext& context, WorkingValues values);

} // namespace veltrane::catalog_evidence
