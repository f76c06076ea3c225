#include "Veltrane/Catalog/CatalogEntryOverlay.h"

#include <algorithm>

#include "Veltrane/Catalog/CatalogEntryOffer.h"
#include "Veltrane/Catalog/CatalogEntryRules.h"
#include "Veltrane/Model/VersionTextPrimitives.h"

namespace veltrane {

namespace {

using Provider = CatalogEntry::Provider;

// Whether the Android Studio cask denotes the same build as Google's Android Studio release.
// Reading Android Studio releases from Google's entries is not part of this program yet, so no
// pair is recognised; the ordinary version and build comparison then decides.
bool androidStudioCaskMatchesRelease(const CatalogEntry&, const CatalogEntry&) {
    return false;
}

CatalogUpdatePolicy packageManagerLimitedPolicy(const std::string& bundleIdentifier,
                                                const std::optional<CatalogUpdatePolicy>& chosen) {
    const CatalogUpdatePolicy effective =
        CatalogUpdatePolicy::effectivePolicy(bundleIdentifier, chosen);
    CatalogUpdatePolicy limited;
    limited.management = effective.management;
    limited.requiresPackageManagerOwnership = effective.requiresPackageManagerOwnership;
    limited.vendorAction = effective.vendorAction;
    limited.userTrustedUnsignedGitHubRepository = effective.userTrustedUnsignedGitHubRepository;
    limited.userTrustedInvalidSignatureSourceHost = effective.userTrustedInvalidSignatureSourceHost;
    limited.reviewedReleaseIdentity = effective.reviewedReleaseIdentity;
    limited.reviewedRepositoryRecognition = effective.reviewedRepositoryRecognition;
    limited.edenForgejoInstall = effective.edenForgejoInstall;
    limited.requiredReleaseChannel = effective.requiredReleaseChannel;
    limited.homebrewNativeDiscovery = effective.homebrewNativeDiscovery;
    limited.discontinuation = effective.discontinuation;
    limited.releaseChannelsByVersion = effective.releaseChannelsByVersion;
    limited.sparkleStableChannelPolicy = effective.sparkleStableChannelPolicy;
    limited.packageManagerCannotInstallAdvertisedVersion = true;
    return limited;
}

// Copies the download identity (URL, digest, artifacts, install flags, notarization, publisher)
// of `source`; without a source the result keeps the empty download it was built with.
void takeDownload(CatalogEntry& result, const CatalogEntry* source) {
    if (source == nullptr) {
        return; // `result` starts without a download
    }
    result.updateDownloadURL = source->updateDownloadURL;
    result.expectedUpdateSHA256 = source->expectedUpdateSHA256;
    result.updateArtifacts = source->updateArtifacts;
    result.requiresAssistedInstall = source->requiresAssistedInstall;
    result.artifactNotarizationStatus = source->artifactNotarizationStatus;
    result.isGitHubReleaseSource = source->isGitHubReleaseSource;
    result.updatePublisherIdentity = source->updatePublisherIdentity;
}

// Both orders of a provider: the enrichment search's and the display policy's.
struct ProviderRanks {
    int enrichment;
    int display;
};

ProviderRanks providerRanks(Provider provider) {
    switch (provider) {
    case Provider::hosted:
        return {0, 3};
    case Provider::curated:
        return {1, 4};
    case Provider::homebrewCask:
        return {2, 0};
    case Provider::maxon:
    case Provider::zeroTier:
    case Provider::google:
    case Provider::microsoft:
    case Provider::samsung:
    case Provider::blackmagic:
    case Provider::warp:
        return {3, 1};
    case Provider::tauri:
        return {4, 2};
    case Provider::electron:
        return {5, 5};
    case Provider::mozilla:
        return {6, 6};
    case Provider::githubProvenance:
        return {7, 7};
    case Provider::appStoreAvailableUpdate:
        return {8, 8};
    case Provider::appStore:
        return {9, 9};
    }
    return {9, 9};
}

} // namespace

int enrichmentRank(Provider provider) {
    return providerRanks(provider).enrichment;
}

int displayPolicyRank(Provider provider) {
    return providerRanks(provider).display;
}

bool denotesSameRelease(const CatalogEntry& cask, const CatalogEntry& other) {
    if (androidStudioCaskMatchesRelease(cask, other)) {
        return true;
    }
    const auto otherVersion = trimmedNonBlank(other.latestVersion);
    const auto otherBuild = trimmedNonBlank(other.latestBuild);
    if (!otherVersion && !otherBuild) {
        return true;
    }
    if (otherVersion) {
        const auto caskVersion = trimmedNonBlank(cask.latestVersion);
        if (!caskVersion || !versionTextsEqual(*caskVersion, *otherVersion)) {
            return false;
        }
        if (!otherBuild) {
            return true;
        }
    }
    const auto caskBuild = trimmedNonBlank(cask.latestBuild);
    return caskBuild && versionTextsEqual(*caskBuild, *otherBuild);
}

CatalogEntry overlaying(const CatalogEntry& base, const CatalogEntry& overlay,
                        AppInventoryItem::UpdateChannel updateChannel, bool limitsPackageManager) {
    const bool overlayHasDownload = overlay.updateDownloadURL.has_value();
    const bool sameRelease = !overlayHasDownload && denotesSameRelease(base, overlay);

    CatalogEntry result;
    result.provider = overlay.provider;
    result.evidenceProviderIdentifiers = base.evidenceProviderIdentifiers;
    result.evidenceProviderIdentifiers.insert(overlay.evidenceProviderIdentifiers.begin(),
                                              overlay.evidenceProviderIdentifiers.end());
    result.bundleIdentifier = base.bundleIdentifier;
    result.name = firstPresent(overlay.name, base.name);
    result.updateChannel = updateChannel;
    result.latestVersion = firstPresent(overlay.latestVersion, base.latestVersion);
    if (overlay.latestBuild) {
        result.latestBuild = overlay.latestBuild;
    } else if (sameRelease) {
        result.latestBuild = base.latestBuild;
    }
    result.publicLatestVersion =
        firstPresent(overlay.publicLatestVersion, base.publicLatestVersion);
    result.publicLatestBuild = firstPresent(overlay.publicLatestBuild, base.publicLatestBuild);
    result.versionMetadata = firstPresent(offeredVersionMetadata(overlay), base.versionMetadata);
    takeDownload(result, overlayHasDownload ? &overlay : sameRelease ? &base : nullptr);
    result.releaseNotesURL = firstPresent(overlay.releaseNotesURL, base.releaseNotesURL);
    result.releaseNotesSummary =
        firstPresent(overlay.releaseNotesSummary, base.releaseNotesSummary);
    result.homepageURL = firstPresent(overlay.homepageURL, base.homepageURL);
    result.homebrewCaskToken = firstPresent(base.homebrewCaskToken, overlay.homebrewCaskToken);
    result.homebrewCaskVersion =
        firstPresent(base.homebrewCaskVersion, overlay.homebrewCaskVersion);
    result.homebrewCaskOutdated = base.homebrewCaskOutdated || overlay.homebrewCaskOutdated;
    result.homebrewCaskAutoUpdates =
        base.homebrewCaskAutoUpdates || overlay.homebrewCaskAutoUpdates;
    result.homebrewAdoptionCandidate =
        firstPresent(base.homebrewAdoptionCandidate, overlay.homebrewAdoptionCandidate);
    result.homebrewTapTrustRequirement =
        firstPresent(base.homebrewTapTrustRequirement, overlay.homebrewTapTrustRequirement);
    result.versionDisplayPolicy =
        firstPresent(overlay.versionDisplayPolicy, base.versionDisplayPolicy);
    result.versionEquivalences = overlay.versionEquivalences.empty() ? base.versionEquivalences
                                                                     : overlay.versionEquivalences;
    result.expectedBundleIdentifier =
        firstPresent(overlay.expectedBundleIdentifier, base.expectedBundleIdentifier);
    result.expectedTeamIdentifier =
        firstPresent(overlay.expectedTeamIdentifier, base.expectedTeamIdentifier);
    result.catalogConfidence = firstPresent(overlay.catalogConfidence, base.catalogConfidence);
    result.minimumConfidence = firstPresent(overlay.minimumConfidence, base.minimumConfidence);
    result.requiresTeamIdentifierConfirmation =
        base.requiresTeamIdentifierConfirmation || overlay.requiresTeamIdentifierConfirmation;
    result.confirmsHomebrewCaskInstallation =
        base.confirmsHomebrewCaskInstallation || overlay.confirmsHomebrewCaskInstallation;
    result.hasLiveHomebrewCaskReceipt =
        base.hasLiveHomebrewCaskReceipt || overlay.hasLiveHomebrewCaskReceipt;
    result.homebrewCaskApplicationArtifactPaths =
        sortedUniquePaths({&base.homebrewCaskApplicationArtifactPaths,
                           &overlay.homebrewCaskApplicationArtifactPaths});
    result.homebrewCaskHasApplicationArtifact =
        base.homebrewCaskHasApplicationArtifact || overlay.homebrewCaskHasApplicationArtifact;
    result.requiresHomebrewCaskInstallationConfirmation = false;
    result.suppressesAppcastChecks =
        base.suppressesAppcastChecks || overlay.suppressesAppcastChecks;
    const auto chosenPolicy = firstPresent(overlay.updatePolicy, base.updatePolicy);
    result.updatePolicy = limitsPackageManager
                              ? packageManagerLimitedPolicy(base.bundleIdentifier, chosenPolicy)
                              : chosenPolicy;
    return makeCatalogEntry(std::move(result));
}

} // namespace veltrane
