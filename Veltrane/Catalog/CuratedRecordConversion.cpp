// The one place where a curated record's reviewed values meet what its update source announced.

#include <utility>

#include "Veltrane/Catalog/CatalogLookupNotices.h"
#include "Veltrane/Catalog/CuratedCatalogRecord.h"
#include "Veltrane/Catalog/CuratedCatalogValueRules.h"
#include "Veltrane/Catalog/HostedReviewedEntryRules.h"
#include "Veltrane/Homebrew/HomebrewCaskVersion.h"
#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using SourceType = CuratedCatalogUpdateSource::SourceType;

// The value at the architecture's key, else at "universal".
template <class Value>
std::optional<Value> valueForArchitecture(const std::map<std::string, Value>& byArchitecture,
                                          VeltraneArchitecture architecture) {
    for (const std::string_view key : {toRawValue(architecture), std::string_view("universal")}) {
        if (const auto found = byArchitecture.find(std::string(key));
            found != byArchitecture.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

template <class Value>
std::optional<Value> metadataOr(const std::optional<ResolvedCatalogMetadata>& metadata,
                                std::optional<Value> ResolvedCatalogMetadata::*field,
                                const std::optional<Value>& fallback) {
    if (metadata && (*metadata).*field) {
        return (*metadata).*field;
    }
    return fallback;
}

bool metadataFlagOr(const std::optional<ResolvedCatalogMetadata>& metadata,
                    std::optional<bool> ResolvedCatalogMetadata::*field, bool fallback) {
    if (metadata && (*metadata).*field) {
        return *((*metadata).*field);
    }
    return fallback;
}

} // namespace

CatalogEntry CuratedCatalogRecord::catalogEntry(
    CatalogEntry::Provider provider, std::string_view bundleIdentifierText,
    VeltraneArchitecture architecture, std::string_view systemVersion,
    const std::optional<ResolvedCatalogMetadata>& metadata,
    const CuratedRecordReviews& reviews) const {
    const std::optional<CuratedCatalogUpdateSource>& source = updateSource;
    const bool hosted = provider == CatalogEntry::Provider::hosted;
    const bool isGitHubSource = source && source->type == SourceType::githubReleases;
    CatalogEntry entry;

    // Provider and versions.
    entry.provider = provider;
    if (hosted) {
        if (const auto appStore = hostedAppStoreProvider(*this, metadata.has_value())) {
            entry.provider = *appStore;
        }
    }
    entry.latestVersion = metadataOr(metadata, &ResolvedCatalogMetadata::latestVersion,
                                     latestVersion);
    if (updateChannel == AppInventoryItem::UpdateChannel::homebrewCask) {
        if (auto display = homebrewCaskDisplayVersion(entry.latestVersion)) {
            entry.latestVersion = std::move(display);
        }
    }
    entry.latestBuild = metadataOr(metadata, &ResolvedCatalogMetadata::latestBuild, latestBuild);
    entry.publicLatestVersion = publicLatestVersion;
    entry.publicLatestBuild = publicLatestBuild;
    entry.versionMetadata =
        metadataOr(metadata, &ResolvedCatalogMetadata::versionMetadata, versionMetadata);

    // Identities.
    std::optional<std::string> team =
        source ? trimmedNonBlank(source->expectedTeamIdentifier) : std::nullopt;
    if (!team) {
        team = trimmedNonBlank(teamIdentifier);
    }
    entry.expectedTeamIdentifier = team;
    entry.expectedBundleIdentifier = source && source->expectedBundleIdentifier
                                         ? source->expectedBundleIdentifier
                                         : std::optional<std::string>(bundleIdentifierText);
    entry.catalogConfidence = confidence;
    entry.minimumConfidence = source ? source->minimumConfidence : std::nullopt;
    const auto repositorySlug = CuratedCatalog::repositorySlug(source);

    // Compatibility and the record's own download for this Mac.
    const bool compatible = !source || source->isCompatible(architecture, systemVersion, reviews);
    std::optional<URL> candidateURL = valueForArchitecture(downloadURLsByArchitecture, architecture);
    if (!candidateURL) {
        candidateURL = downloadURL;
    }
    std::optional<std::string> candidateDigest =
        valueForArchitecture(downloadSHA256ByArchitecture, architecture);
    if (!candidateDigest) {
        candidateDigest = expectedSHA256;
    }
    if (!compatible || (source && source->isMetadataOnlyInference)) {
        candidateURL.reset();
    }

    const HostedRecordValues values{
        .record = *this,
        .bundleIdentifier = bundleIdentifierText,
        .teamIdentifier = team,
        .repositorySlug = repositorySlug,
        .compatible = compatible,
        .candidateURL = candidateURL,
        .candidateDigest = candidateDigest,
        .reviews = reviews,
    };
    const HostedTrustMarks marks = hosted ? hostedTrustMarks(values) : HostedTrustMarks{};
    const HostedGitHubQualification qualification =
        hosted && isGitHubSource ? hostedGitHubQualification(values, marks)
                                 : HostedGitHubQualification{};
    const bool hostedGitHub = hosted && isGitHubSource;

    // Whether a download is offered, and which.
    const bool offersDownload = hostedGitHub ? qualification.offersDownload(compatible) : compatible;
    std::optional<URL> chosenURL;
    std::optional<std::string> chosenDigest;
    if (offersDownload) {
        const std::optional<URL>& recordCandidate =
            hostedGitHub ? qualification.releaseAsset : candidateURL;
        chosenURL = preferredDownloadURL(
            presentURLs({metadata ? metadata->downloadURL : std::nullopt, recordCandidate}),
            architecture);
        chosenDigest = metadata && metadata->expectedSHA256
                           ? metadata->expectedSHA256
                           : CuratedCatalog::normalizedDigest(candidateDigest);
    }
    const bool metadataOnlyRecord =
        (updatePolicy &&
         updatePolicy->management == CatalogUpdatePolicy::Management::metadataOnly) ||
        (source && source->metadataOnly);
    if (metadataOnlyRecord) {
        chosenURL.reset();
        chosenDigest.reset();
    }
    entry.updateDownloadURL = chosenURL;
    entry.expectedUpdateSHA256 = chosenDigest;

    // Flags.
    if (!metadataOnlyRecord) {
        if (artifactNotarizationStatus) {
            entry.artifactNotarizationStatus =
                fromRawValue(text::lowercased(*artifactNotarizationStatus),
                             std::type_identity<ArtifactNotarizationStatus>{});
        }
        entry.isGitHubReleaseSource =
            isGitHubReleaseDownloadURL(chosenURL) || (isGitHubSource && offersDownload);
        entry.requiresAssistedInstall =
            requiresAssistedInstall ||
            (hostedGitHub &&
             (qualification.reviewTrust ||
              hostedAutomaticReleaseNeedsAssistance(values, qualification, chosenURL)));
    }

    // Update artifacts.
    if (!metadataOnlyRecord && compatible) {
        std::optional<std::vector<UpdateArtifact>> reviewed;
        if (hosted) {
            reviewed = hostedReviewedArtifacts(values, qualification,
                                               {.downloadURL = chosenURL,
                                                .digest = chosenDigest,
                                                .notarizationStatus =
                                                    entry.artifactNotarizationStatus,
                                                .metadata = metadata});
        }
        if (reviewed) {
            entry.updateArtifacts = std::move(*reviewed);
        } else if (metadata) {
            entry.updateArtifacts = metadata->updateArtifacts;
        }
    }

    // Publisher identity.
    if (chosenURL) {
        entry.updatePublisherIdentity = gitHubPublisherIdentity(
            repositorySlug, chosenURL, chosenDigest, team, provider,
            hostedGitHub ? qualification.automatic : true, bundleIdentifierText);
    }

    // Notes and links; the record's homepage comes first.
    entry.releaseNotesURL =
        metadataOr(metadata, &ResolvedCatalogMetadata::releaseNotesURL, releaseNotesURL);
    entry.releaseNotesSummary =
        metadataOr(metadata, &ResolvedCatalogMetadata::releaseNotesSummary, releaseNotesSummary);
    entry.homepageURL =
        homepageURL ? homepageURL : (metadata ? metadata->homepageURL : std::nullopt);

    // Homebrew fields.
    entry.homebrewCaskToken =
        metadataOr(metadata, &ResolvedCatalogMetadata::homebrewCaskToken, homebrewCaskToken);
    entry.homebrewCaskVersion =
        metadataOr(metadata, &ResolvedCatalogMetadata::homebrewCaskVersion, homebrewCaskVersion);
    entry.homebrewCaskOutdated =
        metadataFlagOr(metadata, &ResolvedCatalogMetadata::homebrewCaskOutdated, homebrewCaskOutdated);
    entry.homebrewCaskAutoUpdates = metadataFlagOr(
        metadata, &ResolvedCatalogMetadata::homebrewCaskAutoUpdates, homebrewCaskAutoUpdates);
    entry.homebrewAdoptionCandidate = homebrewAdoptionCandidate;

    // Taken from the record.
    entry.bundleIdentifier = std::string(bundleIdentifierText);
    entry.name = name;
    entry.updateChannel = updateChannel;
    entry.versionDisplayPolicy = versionDisplayPolicy;
    entry.itemSupport = itemSupport;
    entry.reviewedInstalledExecutables = reviewedInstalledExecutables;
    entry.updatePolicy = updatePolicy;
    entry.versionEquivalences = versionEquivalences;
    entry.requiresTeamIdentifierConfirmation =
        hosted && hostedRequiresTeamIdentifierConfirmation(values, marks);
    entry.suppressesAppcastChecks =
        suppressesAppcastChecks ||
        (source && (source->type == SourceType::tauriUpdater ||
                    source->type == SourceType::consulDownloadPage));
    // The plain-text notes and the reviewed version equivalences come from the one constructor.
    return makeCatalogEntry(std::move(entry));
}

} // namespace veltrane
