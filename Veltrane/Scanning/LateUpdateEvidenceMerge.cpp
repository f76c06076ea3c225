#include "Veltrane/Scanning/LateUpdateEvidenceMerge.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "Veltrane/Scanning/ScanComparison.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"
#include "Veltrane/Vendors/Adobe/AdobeRules.h"

namespace veltrane {

namespace {

using Status = AppInventoryItem::UpdateStatus;
using Channel = AppInventoryItem::UpdateChannel;
using Source = AppInventoryItem::Source;

bool homebrewNativeDiscoveryAccepts(const AppInventoryItem& item) {
    return item.catalogUpdatePolicy && item.catalogUpdatePolicy->homebrewNativeDiscovery &&
           item.catalogUpdatePolicy->homebrewNativeDiscovery->evaluate(item);
}

// The baseline rows whose id occurs exactly once.
std::unordered_map<std::string, const AppInventoryItem*>
uniqueBaseline(const std::vector<AppInventoryItem>& baseline) {
    std::unordered_map<std::string, std::size_t> counts;
    for (const AppInventoryItem& row : baseline) {
        ++counts[row.id];
    }
    std::unordered_map<std::string, const AppInventoryItem*> unique;
    for (const AppInventoryItem& row : baseline) {
        if (counts[row.id] == 1) {
            unique.emplace(row.id, &row);
        }
    }
    return unique;
}

// The row still is the one the evidence was gathered for.
bool isUnchangedSince(const AppInventoryItem& row, const AppInventoryItem& baseline) {
    return hasSameInstalledIdentity(row, baseline) && hasSameUpdateOffer(row, baseline);
}

AppInventoryItem applyLateCatalogEvidence(const AppInventoryItem& row,
                                          const LateUpdateEvidenceReconciliation& reconciliation,
                                          const LateUpdateEvidenceMergeContext& context) {
    if (!context.applyCatalogEvidence) {
        return row;
    }
    LateUpdateEvidenceMergeContext::ProviderFailures failures;
    if (homebrewNativeDiscoveryAccepts(row)) {
        const auto found = reconciliation.lookupFailuresByBundleAndProvider.find(
            text::lowercased(row.bundleIdentifier));
        if (found != reconciliation.lookupFailuresByBundleAndProvider.end()) {
            failures = found->second;
        }
    }
    return context.applyCatalogEvidence(row, reconciliation.catalogEntriesByBundleIdentifier,
                                        failures);
}

bool isSoftwareUpdateCommandLineToolsRow(const AppInventoryItem& row) {
    return row.bundleIdentifier.starts_with(softwareUpdateComponentBundleIdentifierPrefix) &&
           text::lowercased(row.name).starts_with(commandLineToolsComponentNamePrefix);
}

void applyCommandLineToolsResult(std::vector<AppInventoryItem>& result,
                                 const MacOSSoftwareUpdateCheckResult& check,
                                 const LateUpdateEvidenceReconciliation& reconciliation,
                                 const std::vector<AppInventoryItem>& items,
                                 const LateUpdateEvidenceMergeContext& context) {
    // The last baseline row with an id counts here.
    std::unordered_map<std::string, const AppInventoryItem*> baseline;
    for (const AppInventoryItem& row : reconciliation.baselineApplications) {
        baseline[row.id] = &row;
    }
    std::unordered_map<std::string, const AppInventoryItem*> firstCurrent;
    for (const AppInventoryItem& row : items) {
        firstCurrent.emplace(row.id, &row);
    }
    const Clock& clock = context.clock;

    for (AppInventoryItem& row : result) {
        const auto baselineRow = baseline.find(row.id);
        const auto currentRow = firstCurrent.find(row.id);
        if (baselineRow == baseline.end() || currentRow == firstCurrent.end()) {
            continue;
        }
        const AppInventoryItem& before = *baselineRow->second;
        const AppInventoryItem& current = *currentRow->second;
        if (!isUnchangedSince(current, before) ||
            current.updateCheckedAt != before.updateCheckedAt) {
            continue;
        }
        if (!context.applyCommandLineToolsUpdateCheck) {
            continue;
        }
        const bool includesBeta = context.includesBetaUpdates && context.includesBetaUpdates();
        row = context.applyCommandLineToolsUpdateCheck(check, row, includesBeta, clock.now());
    }

    const bool conclusive = check.kind == MacOSSoftwareUpdateCheckResult::Kind::updates ||
                            check.kind == MacOSSoftwareUpdateCheckResult::Kind::noUpdate;
    if (!baseline.empty() && conclusive) {
        std::erase_if(result, isSoftwareUpdateCommandLineToolsRow);
    }
}

} // namespace

LateUpdateEvidenceMergeContext::LateUpdateEvidenceMergeContext()
    : applyCommandLineToolsUpdateCheck([](const MacOSSoftwareUpdateCheckResult& result,
                                          const AppInventoryItem& item, bool includesBetaUpdates,
                                          Date now) {
        return veltrane::applyCommandLineToolsUpdateCheck(result, item, includesBetaUpdates, now);
    }) {}

bool isUnresolvedApplication(const AppInventoryItem& item,
                             const InventoryRuleEnvironment& environment) {
    if (item.updateCheckError == catalog_evidence::updateSourceUnavailableMessage) {
        return false;
    }
    if (homebrewNativeDiscoveryAccepts(item)) {
        return true;
    }
    bool checksDirectFeeds = true;
    if (item.updateCheckError && item.updateChannel == Channel::adobeRemoteUpdateManager) {
        if (isAdobeSignedItem(item) &&
            !adobeAcrobatProductFamily(text::lowercased(item.bundleIdentifier))) {
            return false;
        }
        checksDirectFeeds = false;
    }
    if (checksDirectFeeds && item.source == Source::direct) {
        const bool tauri = item.updateChannel == Channel::tauri;
        const bool electron = item.updateChannel == Channel::electron;
        if (tauri &&
            (item.updateStatus == Status::current || item.updateStatus == Status::unknown ||
             item.updateStatus == Status::selfManaged) &&
            !item.lacksVerifiedDirectDownload(environment)) {
            return true;
        }
        if ((tauri || electron) && item.updateStatus == Status::updateAvailable &&
            item.hasAvailableUpdate(environment) && !item.updateDownloadURL &&
            !item.lacksVerifiedDirectDownload(environment)) {
            return true;
        }
    }
    if (item.latestVersion || item.latestBuild || item.appcastURL) {
        return false;
    }
    if (item.source == Source::testFlight || item.source == Source::homebrew ||
        item.source == Source::system) {
        return false;
    }
    return item.updateStatus == Status::unknown || item.updateStatus == Status::appStoreManaged ||
           item.updateStatus == Status::selfManaged;
}

std::vector<AppInventoryItem>
applyLateUpdateEvidence(const LateUpdateEvidenceReconciliation& reconciliation,
                        const std::vector<AppInventoryItem>& items,
                        const LateUpdateEvidenceMergeContext& context) {
    const auto baseline = uniqueBaseline(reconciliation.baselineApplications);
    const bool mayApplyCatalogEvidence = !reconciliation.commandLineToolsCheckResult.has_value();

    std::vector<AppInventoryItem> result;
    std::vector<AppInventoryItem> systemRows;
    for (const AppInventoryItem& row : items) {
        if (isAppleSystemApplication(row)) {
            systemRows.push_back(row);
            continue;
        }
        const auto baselineRow = baseline.find(row.id);
        const bool applies = mayApplyCatalogEvidence && baselineRow != baseline.end() &&
                             isUnchangedSince(row, *baselineRow->second) &&
                             isUnresolvedApplication(row, context.ruleEnvironment);
        result.push_back(applies ? applyLateCatalogEvidence(row, reconciliation, context) : row);
    }

    const std::vector<AppInventoryItem> evidenceRows =
        applyLateMacOSSystemUpdateEvidence(reconciliation.macOSSystemUpdateEvidence, systemRows);
    const UpdateScanCategories categories =
        context.updateScanCategories ? context.updateScanCategories() : UpdateScanCategories::all();
    for (const AppInventoryItem& row : evidenceRows) {
        if (categories.includes(row)) {
            result.push_back(row);
        }
    }
    for (AppInventoryItem& held : categories.excludedItems(systemRows)) {
        result.push_back(std::move(held));
    }

    if (categories.components && reconciliation.commandLineToolsCheckResult) {
        applyCommandLineToolsResult(result, *reconciliation.commandLineToolsCheckResult,
                                    reconciliation, items, context);
    }

    std::stable_sort(result.begin(), result.end(), precedesByName);
    return result;
}

} // namespace veltrane
