#pragma once

// Turning what the catalog lookups and the publisher services of one full scan said into the
// application rows of that scan, and picking out the applications that still wait for evidence.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/CatalogEvidenceApplication.h"
#include "Veltrane/Scanning/CatalogProviderLookupRun.h"
#include "Veltrane/Sources/InventorySource.h"

namespace veltrane {

// Written for an application whose Electron or Tauri publisher feed the late installed-sources
// check will read after the scan has published its inventory.
inline constexpr std::string_view publisherFeedAwaitingCheckMessage =
    "The installed publisher feed is awaiting its background check.";

// What the publisher services of a scan found, each result already bound to the rule that applies
// it to its row, in the order of the registered sources. A service that gave nothing adds no rule;
// every row then passes that step unchanged.
struct PublisherServiceResults {
    using RowRule = InventoryRowRule;

    // Applied to every row, in order (each rule decides itself which rows it changes). Empty
    // rules leave rows unchanged.
    std::vector<RowRule> everyRow;
    // By item id, one map per service, in order.
    std::vector<std::map<std::string, RowRule>> byItemID;
};

// What the merge reads besides the lookup list and the results.
struct ProviderResultMergeContext {
    bool routesAutomaticMetadataThroughHostedCatalog = false;
    // The scanner's source-discovery providers, in order.
    std::vector<std::shared_ptr<const CatalogProvider>> sourceDiscoveryCatalogProviders;
    // The catalog evidence application of the scanner; its rule environment also serves the
    // update test of the publisher-feed step and the unresolved-application test.
    CatalogEvidenceApplicationContext evidence;
    // Whether a row is the Steam client. Empty: no row is.
    std::function<bool(const AppInventoryItem&)> isSteamClientItem;
};

struct ProviderResultMergeResult {
    // One per lookup item, in the same order.
    std::vector<AppInventoryItem> applications;
    // The merged applications that still wait for evidence, in the same order.
    std::vector<AppInventoryItem> unresolvedApplications;

    bool operator==(const ProviderResultMergeResult&) const = default;
};

// The provider identifier of the publisher feed an item's reviewed native-discovery policy names,
// when the scan routes automatic metadata through the hosted catalog, the policy accepts the item
// and the item currently offers an update; none otherwise.
[[nodiscard]] std::optional<std::string>
pendingPublisherFeedProviderIdentifier(const ProviderResultMergeContext& context,
                                       const AppInventoryItem& item);

// The provider messages that concern one item: the lookup failures under its lower-cased bundle
// identifier, with the pending-feed message set under the feed's provider when one of the
// source-discovery providers has exactly that identifier (replacing an older failure there).
[[nodiscard]] CatalogProviderFailureMessages
providerMessagesForItem(const ProviderResultMergeContext& context, const AppInventoryItem& item,
                        const CatalogProviderLookupSummary& summary, bool includesPublisherFeed);

// One item through the whole sequence: provider messages (with the publisher-feed step when
// `includesPublisherFeed`), catalog evidence, the rules for every row, the Steam client rule and
// the rules by item id. Never throws.
[[nodiscard]] AppInventoryItem mergeProviderResultsIntoItem(
    const ProviderResultMergeContext& context, const AppInventoryItem& item,
    const CatalogProviderLookupSummary& summary, const PublisherServiceResults& services,
    bool includesPublisherFeed = true);

// The merge of a full scan: every lookup item through the sequence above, then the unresolved
// applications. Never throws.
[[nodiscard]] ProviderResultMergeResult mergeProviderResults(
    const ProviderResultMergeContext& context, const std::vector<AppInventoryItem>& lookupList,
    const CatalogProviderLookupSummary& summary, const PublisherServiceResults& services);

} // namespace veltrane
