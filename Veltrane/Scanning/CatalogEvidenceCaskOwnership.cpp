#include "Veltrane/Scanning/CatalogEvidenceCaskOwnership.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "Veltrane/Catalog/CatalogVersionClaims.h"
#include "Veltrane/Catalog/VendorReleaseRules.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using Source = AppInventoryItem::Source;
using SigningStatus = AppInventoryItem::SigningStatus;

bool versionsEqual(std::string_view a, std::string_view b) {
    return AppVersionComparator::compare(a, b) == ComparisonResult::orderedSame;
}

// An application path as a directory file URL, standardised, symbolic links resolved.
std::string resolvedApplicationPath(std::string_view path) {
    return resolvedStandardizedPath(std::filesystem::path(path)).string();
}

bool bundleIdentifiersAgree(const std::optional<std::string>& expected,
                            std::string_view bundleIdentifier) {
    const auto expectedKey = trimmedLowercasedNonBlank(expected);
    const auto installedKey = trimmedLowercasedNonBlank(bundleIdentifier);
    return expectedKey == installedKey;
}

bool receiptVersionMatches(const CatalogEntry& receipt,
                           const std::vector<const CatalogEntry*>& matching,
                           std::string_view installedVersion, std::string_view installedBuild) {
    if (!receipt.homebrewCaskVersion || receipt.homebrewCaskVersion->empty()) {
        return false;
    }
    auto version = caskNumericVersion(*receipt.homebrewCaskVersion);
    if (!version) {
        version = caskVersionHead(*receipt.homebrewCaskVersion);
    }
    // "latest" moves with every release: it never proves which one is installed.
    if (!version || text::lowercased(*version) == "latest") {
        return false;
    }
    if (offeredVersionMatchesInstalled(*version, installedVersion, installedBuild)) {
        return true;
    }
    for (const CatalogEntry* entry : matching) {
        for (const auto& equivalence : entry->versionEquivalences) {
            if (!versionsEqual(equivalence.catalogValue, *version) ||
                equivalence.installedValue.empty()) {
                continue;
            }
            if (versionsEqual(equivalence.installedValue, installedVersion) ||
                (!installedBuild.empty() &&
                 versionsEqual(equivalence.installedValue, installedBuild))) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::string caskTokenGroupingKey(const CatalogEntry& entry) {
    return trimmedLowercasedNonBlank(entry.homebrewCaskToken).value_or(std::string());
}

bool caskReceiptMatchesInstalledCopy(const std::vector<CatalogEntry>& receiptEntries,
                                     const std::vector<CatalogEntry>& tokenEntries,
                                     std::string_view bundleIdentifier,
                                     std::string_view installedVersion,
                                     std::string_view installedBuild, SigningStatus signingStatus,
                                     const std::optional<std::string>& teamIdentifier) {
    if (signingStatus != SigningStatus::valid && signingStatus != SigningStatus::managed) {
        return false;
    }
    const auto team = trimmedLowercasedNonBlank(teamIdentifier);
    if (!team) {
        return false;
    }
    std::vector<const CatalogEntry*> matching;
    for (const auto& entry : tokenEntries) {
        if (trimmedLowercasedNonBlank(entry.expectedTeamIdentifier) == team &&
            bundleIdentifiersAgree(entry.expectedBundleIdentifier, bundleIdentifier)) {
            matching.push_back(&entry);
        }
    }
    if (matching.empty()) {
        return false;
    }
    return std::any_of(
        receiptEntries.begin(), receiptEntries.end(), [&](const CatalogEntry& receipt) {
            return receiptVersionMatches(receipt, matching, installedVersion, installedBuild);
        });
}

HomebrewCaskOwnership homebrewCaskOwnershipSource(
    Source source, std::string_view path, const std::string& bundleIdentifier,
    std::string_view installedVersion, std::string_view installedBuild, SigningStatus signingStatus,
    const std::optional<std::string>& teamIdentifier, const CatalogEntriesByKey& entries,
    const ApplicableCatalogEntriesLookup& applicable) {
    if (source == Source::system) {
        return {Source::system, false};
    }
    std::vector<CatalogEntry> candidates;
    if (applicable) {
        for (auto& entry : applicable(bundleIdentifier, teamIdentifier, entries)) {
            if (entry.updateChannel == AppInventoryItem::UpdateChannel::homebrewCask &&
                hasNonBlankText(entry.homebrewCaskToken)) {
                candidates.push_back(std::move(entry));
            }
        }
    }
    const bool hasCaskEvidence =
        std::any_of(candidates.begin(), candidates.end(), [](const CatalogEntry& entry) {
            return entry.provider == CatalogEntry::Provider::homebrewCask &&
                   (entry.confirmsHomebrewCaskInstallation || entry.hasLiveHomebrewCaskReceipt ||
                    !entry.homebrewCaskApplicationArtifactPaths.empty());
        });
    if (!hasCaskEvidence) {
        return {source, false};
    }

    std::map<std::string, std::vector<CatalogEntry>> groups;
    for (auto& entry : candidates) {
        std::string key = caskTokenGroupingKey(entry);
        if (hasCaskTokenKey(key)) {
            groups[std::move(key)].push_back(std::move(entry));
        }
    }
    const std::string installedPath = resolvedApplicationPath(path);
    for (const auto& [token, group] : groups) {
        std::vector<CatalogEntry> receipts;
        std::copy_if(group.begin(), group.end(), std::back_inserter(receipts),
                     [](const CatalogEntry& entry) { return entry.hasLiveHomebrewCaskReceipt; });
        if (receipts.empty()) {
            continue;
        }
        const bool listsApplications =
            std::any_of(receipts.begin(), receipts.end(), [](const CatalogEntry& entry) {
                return entry.homebrewCaskHasApplicationArtifact;
            });
        if (listsApplications) {
            // A cask that names its applications claims only the bundles it names.
            for (const auto& receipt : receipts) {
                for (const auto& artifactPath : receipt.homebrewCaskApplicationArtifactPaths) {
                    if (resolvedApplicationPath(artifactPath) == installedPath) {
                        return {Source::homebrew, false};
                    }
                }
            }
            continue;
        }
        if (caskReceiptMatchesInstalledCopy(receipts, group, bundleIdentifier, installedVersion,
                                            installedBuild, signingStatus, teamIdentifier)) {
            return {Source::homebrew, false};
        }
    }
    return {source, source == Source::appStore};
}

} // namespace veltrane
