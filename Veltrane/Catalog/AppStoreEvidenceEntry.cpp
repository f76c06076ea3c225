#include "Veltrane/Catalog/AppStoreEvidenceEntry.h"

#include <algorithm>

#include "Veltrane/Catalog/CatalogEntryRules.h"

namespace veltrane {

namespace {

using Provider = CatalogEntry::Provider;

const CatalogEntry* firstWithProvider(const std::vector<CatalogEntry>& entries, Provider provider) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const CatalogEntry& entry) {
        return entry.provider == provider;
    });
    return found == entries.end() ? nullptr : &*found;
}

// The App Store's offer `offer` completed from the lookup entry `lookup`. The entries' own version
// equivalences are not carried; only the reviewed ones of the bundle identifier are added.
CatalogEntry mergedOffer(const CatalogEntry& offer, const CatalogEntry& lookup) {
    CatalogEntry merged;
    merged.provider = Provider::appStoreAvailableUpdate;
    merged.evidenceProviderIdentifiers = offer.evidenceProviderIdentifiers;
    merged.evidenceProviderIdentifiers.insert(lookup.evidenceProviderIdentifiers.begin(),
                                              lookup.evidenceProviderIdentifiers.end());
    merged.bundleIdentifier = offer.bundleIdentifier;
    merged.updateChannel = offer.updateChannel;
    merged.latestVersion = offer.latestVersion;
    merged.latestBuild = offer.latestBuild;
    merged.updateDownloadURL = offer.updateDownloadURL;
    merged.expectedUpdateSHA256 = offer.expectedUpdateSHA256;
    merged.updateArtifacts = offer.updateArtifacts;
    merged.requiresAssistedInstall = offer.requiresAssistedInstall;
    merged.artifactNotarizationStatus = offer.artifactNotarizationStatus;
    merged.isGitHubReleaseSource = offer.isGitHubReleaseSource;

    merged.name = firstPresent(offer.name, lookup.name);
    merged.versionMetadata = firstPresent(offer.versionMetadata, lookup.versionMetadata);
    merged.releaseNotesURL = firstPresent(offer.releaseNotesURL, lookup.releaseNotesURL);
    merged.releaseNotesSummary =
        firstPresent(offer.releaseNotesSummary, lookup.releaseNotesSummary);
    merged.homepageURL = firstPresent(offer.homepageURL, lookup.homepageURL);
    merged.homebrewCaskToken = firstPresent(offer.homebrewCaskToken, lookup.homebrewCaskToken);
    merged.homebrewCaskVersion =
        firstPresent(offer.homebrewCaskVersion, lookup.homebrewCaskVersion);
    merged.homebrewTapTrustRequirement =
        firstPresent(offer.homebrewTapTrustRequirement, lookup.homebrewTapTrustRequirement);
    merged.versionDisplayPolicy =
        firstPresent(offer.versionDisplayPolicy, lookup.versionDisplayPolicy);
    merged.expectedBundleIdentifier =
        firstPresent(offer.expectedBundleIdentifier, lookup.expectedBundleIdentifier);
    merged.expectedTeamIdentifier =
        firstPresent(offer.expectedTeamIdentifier, lookup.expectedTeamIdentifier);
    merged.catalogConfidence = firstPresent(offer.catalogConfidence, lookup.catalogConfidence);
    merged.minimumConfidence = firstPresent(offer.minimumConfidence, lookup.minimumConfidence);
    merged.updatePolicy = firstPresent(offer.updatePolicy, lookup.updatePolicy);

    merged.homebrewCaskAutoUpdates =
        offer.homebrewCaskAutoUpdates || lookup.homebrewCaskAutoUpdates;
    merged.requiresTeamIdentifierConfirmation =
        offer.requiresTeamIdentifierConfirmation || lookup.requiresTeamIdentifierConfirmation;
    merged.confirmsHomebrewCaskInstallation =
        offer.confirmsHomebrewCaskInstallation || lookup.confirmsHomebrewCaskInstallation;
    merged.hasLiveHomebrewCaskReceipt =
        offer.hasLiveHomebrewCaskReceipt || lookup.hasLiveHomebrewCaskReceipt;
    merged.homebrewCaskHasApplicationArtifact =
        offer.homebrewCaskHasApplicationArtifact || lookup.homebrewCaskHasApplicationArtifact;
    merged.requiresHomebrewCaskInstallationConfirmation =
        offer.requiresHomebrewCaskInstallationConfirmation ||
        lookup.requiresHomebrewCaskInstallationConfirmation;
    merged.suppressesAppcastChecks =
        offer.suppressesAppcastChecks || lookup.suppressesAppcastChecks;
    merged.homebrewCaskApplicationArtifactPaths =
        sortedUniquePaths({&offer.homebrewCaskApplicationArtifactPaths,
                           &lookup.homebrewCaskApplicationArtifactPaths});
    return makeCatalogEntry(std::move(merged));
}

} // namespace

CatalogEntry appStoreEvidenceEntry(const CatalogEntry& entry, bool keepsOfferedRelease) {
    CatalogEntry reduced;
    reduced.provider = entry.provider;
    reduced.evidenceProviderIdentifiers = entry.evidenceProviderIdentifiers;
    reduced.bundleIdentifier = entry.bundleIdentifier;
    reduced.name = entry.name;
    reduced.updateChannel = entry.updateChannel;
    reduced.homepageURL = entry.homepageURL;
    reduced.homebrewCaskToken = entry.homebrewCaskToken;
    reduced.homebrewCaskVersion = entry.homebrewCaskVersion;
    reduced.homebrewCaskAutoUpdates = entry.homebrewCaskAutoUpdates;
    reduced.homebrewAdoptionCandidate = entry.homebrewAdoptionCandidate;
    reduced.versionDisplayPolicy = entry.versionDisplayPolicy;
    reduced.expectedBundleIdentifier = entry.expectedBundleIdentifier;
    reduced.expectedTeamIdentifier = entry.expectedTeamIdentifier;
    reduced.catalogConfidence = entry.catalogConfidence;
    reduced.minimumConfidence = entry.minimumConfidence;
    reduced.requiresTeamIdentifierConfirmation = entry.requiresTeamIdentifierConfirmation;
    reduced.confirmsHomebrewCaskInstallation = entry.confirmsHomebrewCaskInstallation;
    reduced.hasLiveHomebrewCaskReceipt = entry.hasLiveHomebrewCaskReceipt;
    reduced.homebrewCaskApplicationArtifactPaths = entry.homebrewCaskApplicationArtifactPaths;
    reduced.homebrewCaskHasApplicationArtifact = entry.homebrewCaskHasApplicationArtifact;
    reduced.requiresHomebrewCaskInstallationConfirmation =
        entry.requiresHomebrewCaskInstallationConfirmation;
    reduced.suppressesAppcastChecks = entry.suppressesAppcastChecks;
    reduced.updatePolicy = entry.updatePolicy;
    if (keepsOfferedRelease) {
        reduced.latestVersion = entry.latestVersion;
        reduced.latestBuild = entry.latestBuild;
        reduced.versionMetadata = entry.versionMetadata;
        reduced.releaseNotesURL = entry.releaseNotesURL;
        reduced.releaseNotesSummary = entry.releaseNotesSummary;
    }
    return makeCatalogEntry(std::move(reduced));
}

std::optional<CatalogEntry> appStoreCatalogEntry(const std::vector<CatalogEntry>& entries) {
    const CatalogEntry* offer = firstWithProvider(entries, Provider::appStoreAvailableUpdate);
    const CatalogEntry* lookup = firstWithProvider(entries, Provider::appStore);
    if (offer != nullptr && lookup != nullptr) {
        return mergedOffer(*offer, *lookup);
    }
    if (offer != nullptr) {
        return *offer;
    }
    if (lookup != nullptr) {
        return appStoreEvidenceEntry(*lookup, true);
    }
    const auto routed = std::find_if(entries.begin(), entries.end(), [](const CatalogEntry& entry) {
        return (entry.provider == Provider::curated || entry.provider == Provider::hosted) &&
               entry.updateChannel == AppInventoryItem::UpdateChannel::appStore;
    });
    if (routed == entries.end()) {
        return std::nullopt;
    }
    return appStoreEvidenceEntry(*routed, false);
}

} // namespace veltrane
