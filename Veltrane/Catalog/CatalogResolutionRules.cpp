// The built-in rules the catalog resolution calls, and the safe answers of those not built yet.

#include <algorithm>

#include "Veltrane/Catalog/CatalogResolution.h"
#include "Veltrane/Catalog/VendorReleaseRules.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool versionsEqual(std::string_view a, std::string_view b) {
    return AppVersionComparator::compare(a, b) == ComparisonResult::orderedSame;
}

CatalogEntriesByKey unchangedEntries(std::string_view, std::string_view, AppInventoryItem::Source,
                                     const CatalogEntriesByKey& entries) {
    return entries;
}

CatalogEntriesByKey pythonLauncherEntriesForCopyRule(std::string_view bundleIdentifier,
                                                     std::string_view installedPath,
                                                     AppInventoryItem::Source source,
                                                     const CatalogEntriesByKey& entries) {
    if (!text::equalsIgnoringCase(bundleIdentifier, "org.python.PythonLauncher") ||
        source == AppInventoryItem::Source::appStore ||
        source == AppInventoryItem::Source::homebrew) {
        return entries;
    }
    CatalogEntriesByKey adjusted = entries;
    const auto perCopy = entries.find(perCopyCatalogEntryKey(bundleIdentifier, installedPath));
    adjusted[std::string(bundleIdentifier)] =
        perCopy == entries.end() ? std::vector<CatalogEntry>{} : perCopy->second;
    return adjusted;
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

struct ProviderStanding {
    UpdateEvidence::Authority authority;
    UpdateEvidence::SourceOwnership ownership;
};

ProviderStanding providerStanding(const CatalogEntry& entry) {
    using Provider = CatalogEntry::Provider;
    using Authority = UpdateEvidence::Authority;
    using Ownership = UpdateEvidence::SourceOwnership;
    switch (entry.provider) {
    case Provider::appStore:
    case Provider::curated:
    case Provider::hosted:
    case Provider::githubProvenance:
        return {Authority::reviewedSource, Ownership::reviewedIdentity};
    case Provider::appStoreAvailableUpdate:
        return {Authority::localAuthority, Ownership::confirmed};
    case Provider::homebrewCask:
        return entry.confirmsHomebrewCaskInstallation
                   ? ProviderStanding{Authority::reviewedSource, Ownership::confirmed}
                   : ProviderStanding{Authority::discovery, Ownership::discovery};
    case Provider::maxon:
    case Provider::zeroTier:
    case Provider::tauri:
    case Provider::electron:
    case Provider::mozilla:
    case Provider::google:
    case Provider::microsoft:
    case Provider::samsung:
    case Provider::blackmagic:
    case Provider::warp:
        return {Authority::ownedSource, Ownership::confirmed};
    }
    return {Authority::discovery, Ownership::discovery};
}

std::string evidenceIdentifier(const CatalogEntry& entry) {
    std::string identifier(toRawValue(entry.provider));
    identifier += ':';
    if (entry.homebrewCaskToken) {
        identifier += *entry.homebrewCaskToken;
    } else if (entry.expectedBundleIdentifier) {
        identifier += *entry.expectedBundleIdentifier;
    } else {
        identifier += entry.bundleIdentifier;
    }
    return identifier;
}

// The claim of an entry without the version-equivalence and build-suffix refinements, whose rules
// are not built yet: those only ever turn a claim into "current", so leaving them out can report
// an update that a publisher's numbering hides, never hide one. Update authority stays none, so
// nothing is installed on this evidence's word alone.
UpdateEvidence defaultUpdateEvidence(const CatalogEntry& entry, const InstalledArtifact& artifact,
                                     AppInventoryItem::UpdateChannel channel,
                                     AppInventoryItem::UpdateStatus status) {
    const bool caskContext = channel == AppInventoryItem::UpdateChannel::homebrewCask ||
                             entry.provider == CatalogEntry::Provider::homebrewCask;
    const ProviderStanding standing = providerStanding(entry);
    UpdateEvidence evidence;
    evidence.artifactID = artifact.id;
    evidence.sourceID = evidenceIdentifier(entry);
    evidence.authority = standing.authority;
    evidence.claim = claimForUpdateStatus(status);
    evidence.updateStatus = status;
    evidence.latestVersion = trimmedNonBlank(entry.latestVersion);
    evidence.latestBuild = trimmedNonBlank(entry.latestBuild);
    evidence.installedArtifact = artifact;
    evidence.versionEvidence.marketingVersion = evidence.latestVersion;
    evidence.versionEvidence.applicationBuild = evidence.latestBuild;
    if (caskContext) {
        evidence.versionEvidence.packageVersion = trimmedNonBlank(
            entry.homebrewCaskVersion ? entry.homebrewCaskVersion : entry.latestVersion);
        if (entry.confirmsHomebrewCaskInstallation) {
            evidence.versionEvidence.receiptVersion = trimmedNonBlank(entry.homebrewCaskVersion);
        }
    }
    evidence.sourceOwnership = standing.ownership;
    evidence.updateAuthority = UpdateEvidence::UpdateAuthority::none;
    evidence.proposedUpdateChannel = channel;
    if (status == AppInventoryItem::UpdateStatus::updateAvailable) {
        evidence.reasonCode = entry.latestBuild
                                  ? UpdateEvidence::ReasonCode::catalogApplicationBuild
                                  : UpdateEvidence::ReasonCode::catalogMarketingVersion;
    } else {
        evidence.reasonCode = entry.confirmsHomebrewCaskInstallation
                                  ? UpdateEvidence::ReasonCode::confirmedSourceOwnership
                                  : UpdateEvidence::ReasonCode::reviewedDiscovery;
    }
    return evidence;
}

std::string decisionLogKeyRule(const UpdateEvidence& evidence) {
    std::string key = evidence.sourceID;
    key += ":claim=";
    key += caseName(evidence.claim);
    key += ":authority=";
    key += caseName(evidence.authority);
    key += ":reason=";
    key += toRawValue(evidence.reasonCode);
    key += ":error=";
    key += evidence.errorDescription ? "true" : "false";
    return key;
}

bool versionClaimsMatchRule(const std::vector<std::optional<std::string>>& versions,
                            const std::vector<std::optional<std::string>>& builds,
                            const UpdateEvidence& evidence) {
    const auto targetVersion = trimmedNonBlank(evidence.versionEvidence.marketingVersion
                                                   ? evidence.versionEvidence.marketingVersion
                                                   : evidence.latestVersion);
    const auto targetBuild = trimmedNonBlank(evidence.versionEvidence.applicationBuild
                                                 ? evidence.versionEvidence.applicationBuild
                                                 : evidence.latestBuild);
    if (!targetVersion && !targetBuild) {
        return false;
    }
    std::vector<std::string> trimmedVersions;
    for (const auto& version : versions) {
        if (auto value = trimmedNonBlank(version)) {
            trimmedVersions.push_back(std::move(*value));
        }
    }
    std::vector<std::string> buildList;
    for (const auto& build : builds) {
        if (auto value = trimmedNonBlank(build)) {
            buildList.push_back(std::move(*value));
        }
    }
    if (targetVersion) {
        std::vector<std::string> versionList;
        for (const auto& version : trimmedVersions) {
            versionList.push_back(version);
            auto alias = caskNumericVersion(version);
            if (!alias) {
                alias = caskVersionHead(version);
            }
            if (alias) {
                versionList.push_back(*alias);
            }
        }
        const bool found = std::any_of(versionList.begin(), versionList.end(), [&](const auto& v) {
            return versionsEqual(v, *targetVersion);
        });
        if (!found) {
            return false;
        }
        if (!targetBuild) {
            return true;
        }
        return std::all_of(buildList.begin(), buildList.end(),
                           [&](const auto& b) { return versionsEqual(b, *targetBuild); });
    }
    std::vector<std::string> candidates = buildList;
    for (const auto& version : trimmedVersions) {
        const std::size_t comma = version.find(',');
        if (comma == std::string::npos || comma == 0 || comma + 1 >= version.size()) {
            continue;
        }
        if (auto second = trimmedNonBlank(version.substr(comma + 1))) {
            candidates.push_back(*second);
        }
    }
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const auto& b) { return versionsEqual(b, *targetBuild); });
}

bool evidenceClaimsMatch(const UpdateEvidence& candidate, const UpdateEvidence& target) {
    return versionClaimsMatchRule(
        {candidate.latestVersion, candidate.versionEvidence.marketingVersion,
         candidate.versionEvidence.packageVersion},
        {candidate.latestBuild, candidate.versionEvidence.applicationBuild}, target);
}

bool candidateVouchesForHomebrewClaimRule(const CatalogEvidenceCandidate& candidate,
                                          const UpdateEvidence& target,
                                          const std::set<std::string>& confirmedCaskTokens) {
    const UpdateEvidence& evidence = candidate.evidence;
    if (candidate.updateChannel == AppInventoryItem::UpdateChannel::homebrewCask &&
        evidence.claim == UpdateEvidence::Claim::updateAvailable &&
        evidence.sourceOwnership == UpdateEvidence::SourceOwnership::confirmed &&
        evidence.updateAuthority == UpdateEvidence::UpdateAuthority::automatic) {
        return evidenceClaimsMatch(evidence, target);
    }
    const CatalogEntry& entry = candidate.catalogEntry;
    if (entry.provider == CatalogEntry::Provider::hosted &&
        entry.updateChannel == AppInventoryItem::UpdateChannel::homebrewCask &&
        evidence.claim == UpdateEvidence::Claim::updateAvailable &&
        evidence.sourceOwnership == UpdateEvidence::SourceOwnership::reviewedIdentity) {
        const auto token = trimmedNonBlank(entry.homebrewCaskToken);
        if (token && confirmedCaskTokens.contains(text::lowercased(*token))) {
            return versionClaimsMatchRule({entry.latestVersion, entry.homebrewCaskVersion},
                                          {entry.latestBuild}, target);
        }
    }
    return false;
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
    rules.appStoreCatalogEntry = [](const std::vector<CatalogEntry>&) {
        return std::optional<CatalogEntry>{};
    };
    rules.removingInapplicablePrereleaseCasks = [](const std::vector<CatalogEntry>& entries,
                                                   const InstalledArtifact&) { return entries; };
    rules.coalescedHomebrewCaskEntry = [](const std::vector<CatalogEntry>&) {
        return std::optional<CatalogEntry>{};
    };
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
    rules.updateEvidence = defaultUpdateEvidence;
    rules.overlaying = [](const CatalogEntry&, const CatalogEntry& overlay,
                          AppInventoryItem::UpdateChannel channel, bool) {
        CatalogEntry merged = overlay;
        merged.updateChannel = channel;
        return merged;
    };
    rules.enrichedCatalogEntry = [](const CatalogEntry& selected, const std::vector<CatalogEntry>&,
                                    bool, bool) { return selected; };
    rules.decisionLogKey = decisionLogKeyRule;
    rules.versionClaimsMatch = versionClaimsMatchRule;
    rules.candidateVouchesForHomebrewClaim = candidateVouchesForHomebrewClaimRule;
    return rules;
}

} // namespace veltrane
