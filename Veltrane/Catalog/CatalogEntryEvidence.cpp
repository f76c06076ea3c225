#include "Veltrane/Catalog/CatalogEntryEvidence.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Veltrane/Catalog/CatalogEntryRules.h"
#include "Veltrane/Model/VersionTextPrimitives.h"

namespace veltrane {

namespace {

using Provider = CatalogEntry::Provider;
using Authority = UpdateEvidence::Authority;
using Ownership = UpdateEvidence::SourceOwnership;
using Assurance = UpdateEvidence::UpdateAuthority;
using Reason = UpdateEvidence::ReasonCode;

// Reviewed release identities that write the build as a leading "1" followed by the last version
// part belong to the reviewed equivalence rules, which are not part of this program yet; until
// they are, no such pair is recognised, so an update is never hidden on their word.
bool matchesLeadingOneBuildEquivalence(std::string_view, std::string_view,
                                       const std::vector<std::optional<std::string>>&) {
    return false;
}

struct ProviderStanding {
    Authority authority;
    Ownership ownership;
};

ProviderStanding providerStanding(const CatalogEntry& entry) {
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

std::vector<std::string_view> dotSeparatedParts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

bool anyEqual(const std::vector<std::string>& values, std::string_view target) {
    return std::any_of(values.begin(), values.end(),
                       [&](const std::string& value) { return versionTextsEqual(value, target); });
}

} // namespace

bool latestVersionExtendsInstalledVersion(const CatalogEntry& entry,
                                          std::string_view installedVersion,
                                          std::string_view installedBuild,
                                          bool homebrewCaskContext) {
    if (!homebrewCaskContext || !entry.homebrewCaskAutoUpdates || entry.homebrewCaskOutdated ||
        !entry.latestVersion) {
        return false;
    }
    if (installedVersion.empty()) {
        return false;
    }
    if (!installedBuild.empty() && !versionTextsEqual(installedBuild, installedVersion)) {
        return false;
    }
    const auto parts = dotSeparatedParts(installedVersion);
    constexpr std::size_t minimumParts = 3;
    if (parts.size() < minimumParts ||
        !std::all_of(parts.begin(), parts.end(), consistsOfNumberCharacters)) {
        return false;
    }
    const std::string& latest = *entry.latestVersion;
    if (latest.size() <= installedVersion.size() + 1 || !latest.starts_with(installedVersion) ||
        latest[installedVersion.size()] != '.') {
        return false;
    }
    return consistsOfNumberCharacters(std::string_view(latest).substr(installedVersion.size() + 1));
}

bool matchesInstalledByVersionEquivalence(const CatalogEntry& entry,
                                          std::string_view installedVersion,
                                          std::string_view installedBuild) {
    std::vector<std::string> catalogValues;
    for (const auto& value : {entry.latestVersion, entry.latestBuild}) {
        if (auto trimmed = trimmedNonBlank(value)) {
            catalogValues.push_back(std::move(*trimmed));
        }
    }
    if (catalogValues.empty()) {
        return false;
    }
    std::vector<std::string> installedValues;
    for (const auto value : {installedVersion, installedBuild}) {
        if (!value.empty()) {
            installedValues.emplace_back(value);
        }
    }
    for (const auto& equivalence : entry.versionEquivalences) {
        if (anyEqual(installedValues, equivalence.installedValue) &&
            anyEqual(catalogValues, equivalence.catalogValue)) {
            return true;
        }
    }
    if (entry.updateChannel == AppInventoryItem::UpdateChannel::homebrewCask) {
        return matchesLeadingOneBuildEquivalence(installedVersion, installedBuild,
                                                 {entry.latestVersion, entry.homebrewCaskVersion});
    }
    return false;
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

Assurance artifactAssurance(const CatalogEntry& entry, Ownership sourceAuthority) {
    using Notarization = AppInventoryItem::ArtifactNotarizationStatus;
    if (entry.provider == Provider::appStoreAvailableUpdate) {
        return Assurance::automatic;
    }
    if (entry.provider == Provider::homebrewCask && sourceAuthority == Ownership::confirmed &&
        entry.homebrewCaskToken) {
        return Assurance::automatic;
    }
    if (!entry.updateDownloadURL) {
        return Assurance::none;
    }
    if (entry.requiresAssistedInstall ||
        entry.artifactNotarizationStatus == Notarization::notNotarized) {
        return Assurance::reviewFirst;
    }
    if (sourceAuthority == Ownership::confirmed &&
        entry.artifactNotarizationStatus == Notarization::notarized && entry.expectedUpdateSHA256) {
        return Assurance::automatic;
    }
    return Assurance::none;
}

UpdateEvidence updateEvidence(const CatalogEntry& entry, const InstalledArtifact& artifact,
                              AppInventoryItem::UpdateChannel updateChannel,
                              AppInventoryItem::UpdateStatus updateStatus) {
    using Status = AppInventoryItem::UpdateStatus;
    const bool caskContext = updateChannel == AppInventoryItem::UpdateChannel::homebrewCask ||
                             entry.provider == Provider::homebrewCask;
    const bool extendsInstalled = latestVersionExtendsInstalledVersion(
        entry, artifact.installedVersion, artifact.installedBuild, caskContext);
    const bool equivalent = matchesInstalledByVersionEquivalence(entry, artifact.installedVersion,
                                                                 artifact.installedBuild);
    const ProviderStanding standing = providerStanding(entry);

    UpdateEvidence evidence;
    evidence.artifactID = artifact.id;
    evidence.sourceID = evidenceIdentifier(entry);
    evidence.authority = standing.authority;
    evidence.claim = claimForUpdateStatus(updateStatus);
    evidence.updateStatus = updateStatus;
    if (extendsInstalled) {
        evidence.latestVersion = trimmedNonBlank(artifact.installedVersion);
    } else {
        evidence.latestVersion = trimmedNonBlank(entry.latestVersion);
        evidence.latestBuild = trimmedNonBlank(entry.latestBuild);
    }
    evidence.isPlatformCompatible = true;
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
    evidence.updateAuthority = artifactAssurance(entry, standing.ownership);
    evidence.proposedUpdateChannel = updateChannel;
    if (extendsInstalled) {
        evidence.reasonCode = Reason::packageRevisionOnly;
    } else if (equivalent && updateStatus == Status::current) {
        evidence.reasonCode = Reason::catalogVersionEquivalence;
    } else if (updateStatus == Status::updateAvailable) {
        evidence.reasonCode =
            entry.latestBuild ? Reason::catalogApplicationBuild : Reason::catalogMarketingVersion;
    } else {
        evidence.reasonCode = entry.confirmsHomebrewCaskInstallation
                                  ? Reason::confirmedSourceOwnership
                                  : Reason::reviewedDiscovery;
    }
    return evidence;
}

} // namespace veltrane
