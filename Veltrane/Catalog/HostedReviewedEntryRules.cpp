#include "Veltrane/Catalog/HostedReviewedEntryRules.h"

#include <set>
#include <utility>

#include "Veltrane/Catalog/CuratedCatalogValueRules.h"
#include "Veltrane/Model/EdenForgejoInstallPolicy.h"
#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using SourceType = CuratedCatalogUpdateSource::SourceType;
using Evidence = UpdateArtifactEvidence;

constexpr std::string_view logiTuneBundleIdentifier = "com.logitech.logitune";

const std::set<std::string>& directArchiveExtensions() {
    static const std::set<std::string> extensions{"zip", "dmg", "7z"};
    return extensions;
}

bool hasSourceType(const CuratedCatalogRecord& record, SourceType type) {
    return record.updateSource && record.updateSource->type == type;
}

bool isAutomaticSource(const CuratedCatalogRecord& record) {
    return record.updateSource && record.updateSource->automaticUpdateEligible;
}

bool isReviewFirstSource(const CuratedCatalogRecord& record) {
    return record.updateSource && !record.updateSource->automaticUpdateEligible &&
           record.updateSource->reviewFirstEligible;
}

bool isVerified(const CuratedCatalogRecord& record) {
    return record.artifactVerificationStatus &&
           text::lowercased(*record.artifactVerificationStatus) == "verified";
}

std::optional<ArtifactNotarizationStatus> notarizationOf(const CuratedCatalogRecord& record) {
    if (!record.artifactNotarizationStatus) {
        return std::nullopt;
    }
    return fromRawValue(text::lowercased(*record.artifactNotarizationStatus),
                        std::type_identity<ArtifactNotarizationStatus>{});
}

bool isVerifiedWith(const CuratedCatalogRecord& record, ArtifactNotarizationStatus status) {
    return isVerified(record) && notarizationOf(record) == status;
}

bool hasRepositoryID(const CuratedCatalogRecord& record) {
    return record.updateSource && record.updateSource->githubRepositoryID &&
           *record.updateSource->githubRepositoryID > 0;
}

// A trusted text of the user's policy, trimmed; none when blank or absent.
std::optional<std::string> trustedText(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    std::string trimmedValue = text::trimmed(*value);
    if (trimmedValue.empty()) {
        return std::nullopt;
    }
    return trimmedValue;
}

bool hasExtension(const std::optional<URL>& url, std::initializer_list<std::string_view> allowed) {
    if (!url) {
        return false;
    }
    const std::string extension = text::lowercased(url->pathExtension());
    for (const auto candidate : allowed) {
        if (extension == candidate) {
            return true;
        }
    }
    return false;
}

// The record's own digest, normalized, equals the digest chosen for this Mac.
bool isPinned(const CuratedCatalogRecord& record, const std::optional<std::string>& digest) {
    const auto recordDigest = CuratedCatalog::normalizedDigest(record.expectedSHA256);
    return recordDigest && recordDigest == digest;
}

bool matchesRecordURL(const CuratedCatalogRecord& record, const std::optional<URL>& url) {
    return url && url == record.downloadURL;
}

std::string_view recordBundleIdentifier(const HostedRecordValues& values) {
    return values.record.bundleIdentifier ? std::string_view(*values.record.bundleIdentifier)
                                          : values.bundleIdentifier;
}

const EdenForgejoInstallPolicy* edenPolicy(const CuratedCatalogRecord& record) {
    if (!record.updatePolicy || !record.updatePolicy->edenForgejoInstall) {
        return nullptr;
    }
    return &*record.updatePolicy->edenForgejoInstall;
}

bool isReviewedEdenRelease(const HostedRecordValues& values,
                           const EdenForgejoInstallPolicy& policy) {
    return values.reviews.hostedVendors.isReviewedEdenRelease && values.reviews.hostedVendors.isReviewedEdenRelease(policy);
}

bool equalsReviewedTeam(const std::optional<std::string>& team,
                        const std::optional<std::string>& reviewed) {
    return team && reviewed && !reviewed->empty() && *team == *reviewed;
}

// An artifact of a reviewed publisher download: the record's version and build, notarized.
UpdateArtifact reviewedVendorArtifact(const HostedRecordValues& values,
                                      const HostedEntryDownload& download,
                                      std::optional<UpdateArtifactArchitecture> architecture,
                                      bool assisted, UpdateArtifactDisposition disposition) {
    return UpdateArtifact::make({
        .architecture = architecture,
        .downloadURL = download.downloadURL,
        .expectedSHA256 = download.digest,
        .version = values.record.latestVersion,
        .build = values.record.latestBuild,
        .requiresAssistedInstall = assisted,
        .notarizationStatus = ArtifactNotarizationStatus::notarized,
        .disposition = disposition,
        .evidence = {Evidence::reviewedCatalog, Evidence::notarizationAssessment},
    });
}

std::optional<UpdateArtifact> signedAppcastArtifact(const HostedRecordValues& values,
                                                    const HostedEntryDownload& download) {
    const CuratedCatalogRecord& record = values.record;
    const bool signedArchive = trustedText(record.sparkleArchiveSignature).has_value() ||
                               trustedText(record.sparkleArchiveDSASignature).has_value();
    if (!hasSourceType(record, SourceType::sparkleAppcast) || !isAutomaticSource(record) ||
        !download.downloadURL || !record.sparkleArchiveLength ||
        *record.sparkleArchiveLength <= 0 || !signedArchive) {
        return std::nullopt;
    }
    return UpdateArtifact::make({
        .downloadURL = download.downloadURL,
        .expectedSHA256 = download.digest,
        .sparkleArchiveSignature = record.sparkleArchiveSignature,
        .sparkleArchiveDSASignature = record.sparkleArchiveDSASignature,
        .sparkleArchiveLength = record.sparkleArchiveLength,
        .version = record.latestVersion,
        .build = record.latestBuild,
        .disposition = UpdateArtifactDisposition::automatic,
        .evidence = {Evidence::reviewedCatalog, Evidence::sparkleArchiveSignature},
    });
}

std::optional<UpdateArtifact> gitHubReleaseArtifact(const HostedRecordValues& values,
                                                    const HostedGitHubQualification& qualification,
                                                    const HostedEntryDownload& download) {
    const CuratedCatalogRecord& record = values.record;
    if (!hasSourceType(record, SourceType::githubReleases) || !download.downloadURL ||
        !download.digest) {
        return std::nullopt;
    }
    const auto& metadata = download.metadata;
    const bool assisted =
        qualification.reviewTrust || record.requiresAssistedInstall ||
        hostedAutomaticReleaseNeedsAssistance(values, qualification, download.downloadURL);
    std::set<Evidence> evidence{Evidence::reviewedCatalog, Evidence::githubPublishedDigest,
                                Evidence::immutableRepositoryIdentity};
    if (download.notarizationStatus) {
        evidence.insert(Evidence::notarizationAssessment);
    }
    return UpdateArtifact::make({
        .downloadURL = download.downloadURL,
        .expectedSHA256 = download.digest,
        .version = metadata && metadata->latestVersion ? metadata->latestVersion
                                                       : record.latestVersion,
        .build = metadata && metadata->latestBuild ? metadata->latestBuild : record.latestBuild,
        .requiresAssistedInstall = assisted,
        .notarizationStatus = download.notarizationStatus,
        .isGitHubReleaseSource = true,
        .disposition = qualification.reviewTrust ? UpdateArtifactDisposition::reviewFirst
                                                 : UpdateArtifactDisposition::automatic,
        .evidence = std::move(evidence),
    });
}

std::optional<UpdateArtifact> edenReleaseArtifact(const HostedRecordValues& values,
                                                  const HostedEntryDownload& download) {
    const CuratedCatalogRecord& record = values.record;
    const EdenForgejoInstallPolicy* policy = edenPolicy(record);
    if (policy == nullptr || !isReviewedEdenRelease(values, *policy) ||
        !hasSourceType(record, SourceType::vendorDownloadArtifact) ||
        !isReviewFirstSource(record) || values.teamIdentifier ||
        !isVerifiedWith(record, ArtifactNotarizationStatus::notNotarized) ||
        download.downloadURL != policy->downloadURL || download.digest != policy->sha256 ||
        record.downloadArchitecture != UpdateArtifactArchitecture::arm64) {
        return std::nullopt;
    }
    return UpdateArtifact::make({
        .architecture = UpdateArtifactArchitecture::arm64,
        .downloadURL = policy->downloadURL,
        .expectedSHA256 = policy->sha256,
        .version = policy->version,
        .build = policy->build,
        .requiresAssistedInstall = true,
        .notarizationStatus = ArtifactNotarizationStatus::notNotarized,
        .disposition = UpdateArtifactDisposition::reviewFirst,
        .evidence = {Evidence::reviewedCatalog, Evidence::notarizationAssessment},
    });
}

std::optional<UpdateArtifact> logiTuneArtifact(const HostedRecordValues& values,
                                               const HostedEntryDownload& download) {
    const CuratedCatalogRecord& record = values.record;
    const auto& installer = values.reviews.hostedVendors.logiTuneInstallerURL;
    if (!hasSourceType(record, SourceType::vendorDownloadArtifact) ||
        !equalsReviewedTeam(values.teamIdentifier, values.reviews.hostedVendors.logitechTeamIdentifier) ||
        recordBundleIdentifier(values) != logiTuneBundleIdentifier ||
        !isVerifiedWith(record, ArtifactNotarizationStatus::notarized) ||
        record.downloadArchitecture != UpdateArtifactArchitecture::universal || !installer ||
        download.downloadURL != installer || !matchesRecordURL(record, download.downloadURL) ||
        !isPinned(record, download.digest)) {
        return std::nullopt;
    }
    return reviewedVendorArtifact(values, download, UpdateArtifactArchitecture::universal, false,
                                  UpdateArtifactDisposition::automatic);
}

std::optional<UpdateArtifact> synologyArtifact(const HostedRecordValues& values,
                                               const HostedEntryDownload& download) {
    const CuratedCatalogRecord& record = values.record;
    using enum UpdateArtifactArchitecture;
    const auto architecture = record.downloadArchitecture;
    const bool hasProfile = values.reviews.hostedVendors.hasSynologyInstallerProfile &&
                            values.reviews.hostedVendors.hasSynologyInstallerProfile(recordBundleIdentifier(values));
    if (!hasSourceType(record, SourceType::vendorDownloadArtifact) ||
        !equalsReviewedTeam(values.teamIdentifier, values.reviews.hostedVendors.synologyTeamIdentifier) ||
        !hasProfile || !isVerifiedWith(record, ArtifactNotarizationStatus::notarized) ||
        (architecture != arm64 && architecture != x86_64 && architecture != universal) ||
        !hasExtension(download.downloadURL, {"pkg", "dmg"}) ||
        !matchesRecordURL(record, download.downloadURL) || !isPinned(record, download.digest)) {
        return std::nullopt;
    }
    return reviewedVendorArtifact(values, download, architecture, false,
                                  UpdateArtifactDisposition::automatic);
}

// The conditions the two reviewed publisher-download rules share.
bool isReviewedPublisherDownload(const HostedRecordValues& values,
                                 const HostedEntryDownload& download) {
    const CuratedCatalogRecord& record = values.record;
    return hasSourceType(record, SourceType::vendorDownloadArtifact) &&
           isVerifiedWith(record, ArtifactNotarizationStatus::notarized) &&
           values.teamIdentifier && hasExtension(download.downloadURL, {"zip", "dmg", "7z"}) &&
           matchesRecordURL(record, download.downloadURL) && isPinned(record, download.digest);
}

std::optional<UpdateArtifact> reviewFirstPublisherArtifact(const HostedRecordValues& values,
                                                           const HostedEntryDownload& download) {
    if (!isReviewFirstSource(values.record) || !isReviewedPublisherDownload(values, download)) {
        return std::nullopt;
    }
    // Without a stated architecture the file name tells it.
    return reviewedVendorArtifact(values, download, values.record.downloadArchitecture, true,
                                  UpdateArtifactDisposition::reviewFirst);
}

std::optional<UpdateArtifact> automaticPublisherArtifact(const HostedRecordValues& values,
                                                         const HostedEntryDownload& download) {
    const CuratedCatalogRecord& record = values.record;
    const auto architecture = record.downloadArchitecture;
    if (!isAutomaticSource(record) || !isReviewedPublisherDownload(values, download) ||
        (architecture != UpdateArtifactArchitecture::arm64 &&
         architecture != UpdateArtifactArchitecture::x86_64)) {
        return std::nullopt;
    }
    return reviewedVendorArtifact(values, download, architecture, record.requiresAssistedInstall,
                                  UpdateArtifactDisposition::automatic);
}

} // namespace

HostedTrustMarks hostedTrustMarks(const HostedRecordValues& values) {
    const CuratedCatalogRecord& record = values.record;
    HostedTrustMarks marks;
    if (values.teamIdentifier || !record.updatePolicy) {
        return marks;
    }
    if (hasSourceType(record, SourceType::githubReleases)) {
        const auto trusted = trustedText(record.updatePolicy->userTrustedUnsignedGitHubRepository);
        marks.trustedUnsignedRepository =
            trusted && text::equalsIgnoringCase(*trusted, values.repositorySlug.value_or(""));
    }
    if (hasSourceType(record, SourceType::vendorDownloadArtifact) && isReviewFirstSource(record) &&
        isVerifiedWith(record, ArtifactNotarizationStatus::notNotarized) &&
        CuratedCatalog::normalizedDigest(values.candidateDigest) && values.candidateURL &&
        isSecureWebURL(*values.candidateURL)) {
        const auto trusted =
            trustedText(record.updatePolicy->userTrustedInvalidSignatureSourceHost);
        marks.trustedInvalidSignatureHost =
            trusted &&
            text::equalsIgnoringCase(*trusted, values.candidateURL->host().value_or(""));
    }
    return marks;
}

HostedGitHubQualification hostedGitHubQualification(const HostedRecordValues& values,
                                                     const HostedTrustMarks& marks) {
    const CuratedCatalogRecord& record = values.record;
    HostedGitHubQualification qualification;
    if (values.repositorySlug &&
        gitHubReleaseURLMatchesRepository(values.candidateURL, *values.repositorySlug)) {
        qualification.releaseAsset = values.candidateURL;
    }
    const bool reviewedRelease = hasRepositoryID(record) && qualification.releaseAsset &&
                                 CuratedCatalog::normalizedDigest(record.expectedSHA256);
    qualification.automatic = reviewedRelease && isAutomaticSource(record) &&
                              isVerifiedWith(record, ArtifactNotarizationStatus::notarized);
    qualification.reviewTrust = reviewedRelease && isReviewFirstSource(record) &&
                                isVerifiedWith(record, ArtifactNotarizationStatus::notNotarized) &&
                                (values.teamIdentifier || marks.trustedUnsignedRepository);
    return qualification;
}

bool hostedAutomaticReleaseNeedsAssistance(const HostedRecordValues& values,
                                           const HostedGitHubQualification& qualification,
                                           const std::optional<URL>& downloadURL) {
    return qualification.automatic && downloadURL &&
           !values.record.acceptsDirectDownload(*downloadURL, directArchiveExtensions(),
                                                values.bundleIdentifier, values.teamIdentifier,
                                                values.reviews);
}

std::optional<CatalogEntry::Provider> hostedAppStoreProvider(const CuratedCatalogRecord& record,
                                                             bool hasMetadata) {
    if (hasMetadata || !hasSourceType(record, SourceType::appStoreLookup) ||
        record.updateChannel != AppInventoryItem::UpdateChannel::appStore ||
        !record.updateSource->platform) {
        return std::nullopt;
    }
    const std::string platform = text::lowercased(*record.updateSource->platform);
    if (platform == "mac-software" || platform == "ios-on-mac") {
        return CatalogEntry::Provider::appStore;
    }
    return std::nullopt;
}

std::optional<std::vector<UpdateArtifact>>
hostedReviewedArtifacts(const HostedRecordValues& values,
                        const HostedGitHubQualification& qualification,
                        const HostedEntryDownload& download) {
    std::optional<UpdateArtifact> artifact = signedAppcastArtifact(values, download);
    if (!artifact) {
        artifact = gitHubReleaseArtifact(values, qualification, download);
    }
    if (!artifact) {
        artifact = edenReleaseArtifact(values, download);
    }
    if (!artifact) {
        artifact = logiTuneArtifact(values, download);
    }
    if (!artifact) {
        artifact = synologyArtifact(values, download);
    }
    if (!artifact) {
        artifact = reviewFirstPublisherArtifact(values, download);
    }
    if (!artifact) {
        artifact = automaticPublisherArtifact(values, download);
    }
    if (!artifact) {
        return std::nullopt;
    }
    return std::vector<UpdateArtifact>{std::move(*artifact)};
}

bool hostedRequiresTeamIdentifierConfirmation(const HostedRecordValues& values,
                                              const HostedTrustMarks& marks) {
    const CuratedCatalogRecord& record = values.record;
    if (!record.updateSource || hasSourceType(record, SourceType::appStoreLookup) ||
        hasSourceType(record, SourceType::homebrewCask) || values.teamIdentifier ||
        marks.trustedUnsignedRepository || marks.trustedInvalidSignatureHost) {
        return false;
    }
    if (const EdenForgejoInstallPolicy* policy = edenPolicy(record)) {
        return !isReviewedEdenRelease(values, *policy);
    }
    return true;
}

} // namespace veltrane
