#include "Veltrane/Scanning/ProviderResultMerge.h"

#include <utility>

#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Model/HomebrewNativeDiscoveryPolicy.h"
#include "Veltrane/Scanning/LateUpdateEvidenceMerge.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view electronUpdateProviderTypeName = "ElectronUpdateProvider";
constexpr std::string_view electronUpdateProviderDisplayName = "Electron Updater";
constexpr std::string_view tauriUpdateProviderTypeName = "TauriUpdateProvider";
constexpr std::string_view tauriUpdateProviderDisplayName = "Tauri Updater";

// Applies an item's entry of a per-item service, if it has one.
AppInventoryItem
applyServiceResult(const std::map<std::string, PublisherServiceResults::RowRule>& resultsByItemID,
                   const AppInventoryItem& item) {
    const auto found = resultsByItemID.find(item.id);
    if (found == resultsByItemID.end() || !found->second) {
        return item;
    }
    return found->second(item);
}

} // namespace

std::optional<std::string>
pendingPublisherFeedProviderIdentifier(const ProviderResultMergeContext& context,
                                       const AppInventoryItem& item) {
    if (!context.routesAutomaticMetadataThroughHostedCatalog || !item.catalogUpdatePolicy ||
        !item.catalogUpdatePolicy->homebrewNativeDiscovery) {
        return std::nullopt;
    }
    const auto& policy = *item.catalogUpdatePolicy->homebrewNativeDiscovery;
    // Either kind of feed; the provider below must then match the policy's own kind.
    if (!policy.evaluate(item) || !item.hasAvailableUpdate(context.evidence.ruleEnvironment)) {
        return std::nullopt;
    }
    if (policy.kind == HomebrewNativeDiscoveryPolicy::Kind::tauri) {
        return defaultCatalogProviderIdentifier(tauriUpdateProviderTypeName,
                                                tauriUpdateProviderDisplayName);
    }
    return defaultCatalogProviderIdentifier(electronUpdateProviderTypeName,
                                            electronUpdateProviderDisplayName);
}

CatalogProviderFailureMessages providerMessagesForItem(const ProviderResultMergeContext& context,
                                                       const AppInventoryItem& item,
                                                       const CatalogProviderLookupSummary& summary,
                                                       bool includesPublisherFeed) {
    CatalogProviderFailureMessages messages;
    const auto found =
        summary.lookupFailuresByBundleAndProvider.find(text::lowercased(item.bundleIdentifier));
    if (found != summary.lookupFailuresByBundleAndProvider.end()) {
        messages = found->second;
    }
    if (!includesPublisherFeed) {
        return messages;
    }
    const auto feedProvider = pendingPublisherFeedProviderIdentifier(context, item);
    if (!feedProvider) {
        return messages;
    }
    for (const auto& provider : context.sourceDiscoveryCatalogProviders) {
        if (provider && provider->providerIdentifier() == *feedProvider) {
            messages[*feedProvider] = std::string(publisherFeedAwaitingCheckMessage);
            break;
        }
    }
    return messages;
}

AppInventoryItem mergeProviderResultsIntoItem(const ProviderResultMergeContext& context,
                                              const AppInventoryItem& item,
                                              const CatalogProviderLookupSummary& summary,
                                              const PublisherServiceResults& services,
                                              bool includesPublisherFeed) {
    const auto messages = providerMessagesForItem(context, item, summary, includesPublisherFeed);
    AppInventoryItem merged = applyCatalogEvidence(
        context.evidence, item, summary.catalogEntriesByBundleIdentifier, messages);
    for (const auto& rule : services.everyRow) {
        if (rule) {
            merged = rule(merged);
        }
    }
    if (context.isSteamClientItem && context.isSteamClientItem(merged)) {
        // The client updates itself, whatever a catalog said about it.
        merged.updateStatus = AppInventoryItem::UpdateStatus::selfManaged;
        merged.updateCheckedAt.reset();
    }
    for (const auto& rules : services.byItemID) {
        merged = applyServiceResult(rules, merged);
    }
    return merged;
}

ProviderResultMergeResult mergeProviderResults(const ProviderResultMergeContext& context,
                                               const std::vector<AppInventoryItem>& lookupList,
                                               const CatalogProviderLookupSummary& summary,
                                               const PublisherServiceResults& services) {
    ProviderResultMergeResult result;
    result.applications.reserve(lookupList.size());
    for (const auto& item : lookupList) {
        result.applications.push_back(
            mergeProviderResultsIntoItem(context, item, summary, services));
    }
    for (const auto& item : result.applications) {
        if (isUnresolvedApplication(item, context.evidence.ruleEnvironment)) {
            result.unresolvedApplications.push_back(item);
        }
    }
    return result;
}

} // namespace veltrane
