// The rules the catalog resolution calls by default, and the safe answers of those not built yet.

#include <algorithm>

#include "Veltrane/Catalog/AppStoreEvidenceEntry.h"
#include "Veltrane/Catalog/CatalogEntryEvidence.h"
#include "Veltrane/Catalog/CatalogResolution.h"
#include "Veltrane/Catalog/CatalogVersionClaims.h"
#include "Veltrane/Catalog/CorroboratedArtifacts.h"
#include "Veltrane/Catalog/HomebrewCaskCoalescing.h"
#include "Veltrane/Catalog/VendorReleaseRules.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

CatalogEntriesByKey unchangedEntries(std::string_view, std::string_view, AppInventoryItem::Source,
                                     CatalogEntriesByKey entries) {
    return entries;
}

CatalogEntriesByKey pythonLauncherEntriesForCopyRule(std::string_view bundleIdentifier,
                                                     std::string_view installedPath,
                                                     AppInventoryItem::Source source,
                                                     CatalogEntriesByKey entries) {
    if (!text::equalsIgnoringCase(bundleIdentifier, "org.python.PythonLauncher") ||
        source == AppInventoryItem::Source::appStore ||
        source == AppInventoryItem::Source::homebrew) {
        return entries;
    }
    const auto perCopy = entries.find(perCopyCatalogEntryKey(bundleIdentifier, installedPath));
    std::vector<CatalogEntry> list =
        perCopy == entries.end() ? std::vector<CatalogEntry>{} : perCopy->second;
    entries[std::string(bundleIdentifier)] = std::move(list);
    return entries;
}

std::optional<std::string> normalizedTeam(const std::optional<std::string>& team) {
    const auto value = trimmedNonBlank(team);
    if (!value) {
        return std::nullopt;
    }
    return text::uppercased(*value);
}

bool defaultEntryAcceptsInstalledIdentity(const CatalogEntry& entry,
                                          std::string_view bundleIdentifier,
                                          const std::optional<std::string>& teamIdentifier) {
    if (const auto expected = trimmedNonBlank(entry.expectedBundleIdentifier)) {
        if (text::lowercased(*expected) != text::lowercased(text::trimmed(bundleIdentifier))) {
            return false;
        }
    }
    if (entry.minimumConfidence &&
        (!entry.catalogConfidence || *entry.catalogConfidence < *entry.minimumConfidence)) {
        return false;
    }
    if (const auto expectedTeam = normalizedTeam(entry.expectedTeamIdentifier)) {
        if (normalizedTeam(teamIdentifier) != expectedTeam) {
            return false;
        }
    }
    return true;
}

} // namespace

CatalogResolutionRules CatalogResolutionRules::defaults() {
    CatalogResolutionRules rules;
    rules.dropboxEntriesForCopy = unchangedEntries;
    rules.synologyDriveEntriesForCopy = unchangedEntries;
    rules.pythonLauncherEntriesForCopy = pythonLauncherEntriesForCopyRule;
    rules.mozillaEntriesForCopy = unchangedEntries;
    rules.torBrowserEntriesForCopy = unchangedEntries;
    rules.blackmagicEntriesForCopy = unchangedEntries;
    rules.obsidianEntriesForCopy = unchangedEntries;
    rules.microsoftAutoUpdateHomebrewEntries = [](const std::vector<CatalogEntry>& entries,
                                                  std::string_view) { return entries; };
    rules.isReviewedEdenInstallation = [](const URL&, const std::vector<CatalogEntry>&,
                                          const auto&) { return false; };
    rules.entryAcceptsInstalledIdentity = defaultEntryAcceptsInstalledIdentity;
    rules.appStoreCatalogEntry = veltrane::appStoreCatalogEntry;
    rules.coalescedHomebrewCaskEntry = veltrane::coalescedHomebrewCaskEntry;
    rules.isHostedTeamsReleaseEntry = [](const CatalogEntry&) { return false; };
    rules.isGoogleChromeCatalogEntry = [](const CatalogEntry&) { return false; };
    rules.adobeSAPCode = [](std::string_view, std::string_view) {
        return std::optional<std::string>{};
    };
    // Without configured publisher team identifiers their rules stay off.
    rules.vendorRuleUpdateStatus =
        [](AppInventoryItem::UpdateChannel channel, std::string_view bundleIdentifier,
           std::string_view installedVersion, std::string_view installedBuild,
           const std::optional<CatalogEntry>& entry) {
            return veltrane::vendorRuleUpdateStatus(VendorReleaseRuleConfiguration{}, channel,
                                                    bundleIdentifier, installedVersion,
                                                    installedBuild, entry);
        };
    rules.catalogEntryTrailsInstalledCopy = veltrane::catalogEntryTrailsInstalledCopy;
    rules.updateEvidence = veltrane::updateEvidence;
    rules.candidateVouchesForHomebrewClaim = veltrane::candidateVouchesForHomebrewClaim;
    rules.corroboratedArtifacts = veltrane::corroboratedArtifacts;
    return rules;
}

} // namespace veltrane
