#include "Veltrane/Catalog/CatalogEntryOffer.h"

#include <algorithm>
#include <cctype>

#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/ExpectedDigest.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool isHexadecimal(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool isPackageExtension(const URL& url) {
    const std::string extension = text::lowercased(url.pathExtension());
    return extension == "pkg" || extension == "mpkg";
}

bool isSignedWithTeam(AppInventoryItem::SigningStatus signingStatus,
                      const std::optional<std::string>& teamIdentifier) {
    const bool trusted = signingStatus == AppInventoryItem::SigningStatus::valid ||
                         signingStatus == AppInventoryItem::SigningStatus::managed;
    return trusted && teamIdentifier && !text::trimmed(*teamIdentifier).empty();
}

// The one reviewed NetBird package that installs without assistance although it is a package.
bool isReviewedNetBirdPackage(const CatalogEntry& entry,
                              AppInventoryItem::SigningStatus signingStatus,
                              const std::optional<std::string>& teamIdentifier,
                              const ReviewedPackageConfiguration& reviewed) {
    constexpr std::string_view netBirdBundleIdentifier = "io.netbird.client";
    if (reviewed.netBirdTeamIdentifier.empty() || !reviewed.netBirdReleasePackageURL) {
        return false;
    }
    if (entry.provider != CatalogEntry::Provider::hosted ||
        entry.bundleIdentifier != netBirdBundleIdentifier ||
        entry.expectedBundleIdentifier != std::optional<std::string>(netBirdBundleIdentifier)) {
        return false;
    }
    if (!teamIdentifier || *teamIdentifier != reviewed.netBirdTeamIdentifier ||
        entry.expectedTeamIdentifier != teamIdentifier) {
        return false;
    }
    const bool trusted = signingStatus == AppInventoryItem::SigningStatus::valid ||
                         signingStatus == AppInventoryItem::SigningStatus::managed;
    if (!trusted || entry.artifactNotarizationStatus !=
                        AppInventoryItem::ArtifactNotarizationStatus::notarized) {
        return false;
    }
    if (entry.latestBuild != entry.latestVersion) {
        return false;
    }
    const std::optional<URL> releaseURL = reviewed.netBirdReleasePackageURL(entry.latestVersion);
    if (!releaseURL || entry.updateDownloadURL != releaseURL) {
        return false;
    }
    const std::optional<std::string> pinned =
        entry.expectedUpdateSHA256 ? normalizeSHA256Digest(*entry.expectedUpdateSHA256)
                                   : std::nullopt;
    if (!pinned) {
        return false;
    }
    return std::any_of(
        entry.updateArtifacts.begin(), entry.updateArtifacts.end(),
        [&](const UpdateArtifact& artifact) {
            return artifact.downloadURL == releaseURL &&
                   artifact.expectedSHA256 == entry.expectedUpdateSHA256 &&
                   artifact.disposition == UpdateArtifactDisposition::automatic &&
                   artifact.evidence.contains(UpdateArtifactEvidence::githubPublishedDigest) &&
                   artifact.evidence.contains(UpdateArtifactEvidence::immutableRepositoryIdentity);
        });
}

} // namespace

bool hasSHA512PublisherChecksum(const UpdateArtifact& artifact, const CatalogEntry& entry) {
    if (artifact.downloadURL != entry.updateDownloadURL) {
        return false;
    }
    if (artifact.disposition != UpdateArtifactDisposition::automatic ||
        !artifact.evidence.contains(UpdateArtifactEvidence::embeddedPublisherMetadata)) {
        return false;
    }
    constexpr std::string_view prefix = "sha512:";
    if (!artifact.publisherChecksum || !artifact.publisherChecksum->starts_with(prefix)) {
        return false;
    }
    const std::string_view digest =
        std::string_view(*artifact.publisherChecksum).substr(prefix.size());
    constexpr std::size_t hexLength = 128;
    constexpr std::size_t digestBytes = 64;
    if (digest.size() == hexLength && isHexadecimal(digest)) {
        return true;
    }
    const std::optional<Data> decoded = base64Decoded(digest);
    return decoded && decoded->size() == digestBytes;
}

bool offeredUpdateRequiresAssistedInstall(const CatalogEntry& entry,
                                          AppInventoryItem::SigningStatus signingStatus,
                                          const std::optional<std::string>& teamIdentifier,
                                          const ReviewedPackageConfiguration& reviewed) {
    if (entry.updateChannel == AppInventoryItem::UpdateChannel::homebrewCask &&
        entry.homebrewCaskToken && entry.confirmsHomebrewCaskInstallation) {
        return false;
    }
    if (entry.requiresAssistedInstall) {
        return true;
    }
    if (entry.artifactNotarizationStatus ==
        AppInventoryItem::ArtifactNotarizationStatus::notNotarized) {
        return true;
    }
    if (!entry.isGitHubReleaseSource || !entry.updateDownloadURL) {
        return false;
    }
    if (isPackageExtension(*entry.updateDownloadURL)) {
        return !isReviewedNetBirdPackage(entry, signingStatus, teamIdentifier, reviewed);
    }
    const bool isElectronEntry = entry.updateChannel == AppInventoryItem::UpdateChannel::electron &&
                                 entry.provider == CatalogEntry::Provider::electron;
    const bool electronChecksum =
        isElectronEntry && std::any_of(entry.updateArtifacts.begin(), entry.updateArtifacts.end(),
                                       [&](const UpdateArtifact& artifact) {
                                           return hasSHA512PublisherChecksum(artifact, entry);
                                       });
    if (!entry.expectedUpdateSHA256 && !electronChecksum) {
        return true;
    }
    return !isSignedWithTeam(signingStatus, teamIdentifier);
}

std::optional<AppVersionMetadata> offeredVersionMetadata(const CatalogEntry& entry) {
    if (entry.versionMetadata) {
        return entry.versionMetadata;
    }
    AppVersionMetadata metadata;
    metadata.marketingVersion = trimmedNonBlank(entry.latestVersion);
    metadata.build = trimmedNonBlank(entry.latestBuild);
    metadata.rawSourceValue = trimmedNonBlank(entry.homebrewCaskVersion);
    const bool isCask = entry.provider == CatalogEntry::Provider::homebrewCask ||
                        entry.updateChannel == AppInventoryItem::UpdateChannel::homebrewCask;
    std::optional<std::string_view> version;
    if (entry.latestVersion) {
        version = *entry.latestVersion;
    }
    std::optional<std::string_view> token;
    if (isCask && entry.homebrewCaskToken) {
        token = *entry.homebrewCaskToken;
    }
    metadata.releaseChannel = inferPackageReleaseChannel(version, token);
    metadata.isActionable = true;
    if (!metadata.marketingVersion && !metadata.build) {
        return std::nullopt;
    }
    return metadata;
}

} // namespace veltrane
