#include "Veltrane/Catalog/HostedCatalogRecordChecks.h"

#include <string>
#include <utility>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool hasNoReleaseData(const HostedRecordFacts& record) {
    const bool noBuildMap =
        !record.latestBuildByArchitecture || record.latestBuildByArchitecture->empty();
    return !record.latestVersion && !record.latestBuild && noBuildMap &&
           !record.hasVersionMetadata && !record.publicLatestVersion && !record.publicLatestBuild &&
           !record.hasDownloadURL && !record.expectedSHA256 &&
           !record.hasDownloadURLsByArchitecture && !record.hasDownloadSHA256ByArchitecture &&
           !record.sparkleArchiveSignature && !record.sparkleArchiveDSASignature &&
           !record.sparkleArchiveLength;
}

bool isCompletePolicy(const CatalogSparkleStableChannelPolicy& policy) {
    return !policy.publicEDKey.empty() && !policy.minimumInstalledVersion.empty() &&
           !policy.preferenceKey.empty() && policy.minimumPreferenceValue > 0 &&
           !policy.channels.empty();
}

} // namespace

bool isPolicyOnlySparkleStableChannelRecord(const HostedRecordFacts& record) {
    if (!hasNoReleaseData(record) ||
        record.updateChannel != AppInventoryItem::UpdateChannel::sparkle) {
        return false;
    }
    if (!record.updatePolicy ||
        record.updatePolicy->management != CatalogUpdatePolicy::Management::standard ||
        !record.updatePolicy->sparkleStableChannelPolicy) {
        return false;
    }
    const CatalogSparkleStableChannelPolicy& policy =
        *record.updatePolicy->sparkleStableChannelPolicy;
    if (!isCompletePolicy(policy)) {
        return false;
    }
    if (record.bundleIdentifier != policy.bundleIdentifier ||
        record.teamIdentifier != policy.teamIdentifier) {
        return false;
    }
    const auto& source = record.updateSource;
    if (!source || source->type != HostedRecordFacts::UpdateSource::Type::sparkleAppcast) {
        return false;
    }
    // The policy always names its feed, so an absent source URL never equals it. URLs compare by
    // their exact text: a difference in letter case is a different feed.
    if (source->url != policy.feedURL ||
        source->expectedBundleIdentifier != policy.bundleIdentifier ||
        source->expectedTeamIdentifier != policy.teamIdentifier ||
        source->automaticUpdateEligible) {
        return false;
    }
    return !source->reviewFirstEligible;
}

bool applicationIdentityVouchesForRecord(const HostedCatalogApplicationIdentity& identity,
                                         std::string_view bundleIdentifier,
                                         const HostedRecordFacts& record) {
    return text::equalsIgnoringCase(bundleIdentifier, identity.bundleIdentifier) &&
           record.teamIdentifier == identity.teamIdentifier;
}

bool hostedRecordMatchesIdentity(const HostedCatalogApplicationIdentity& identity,
                                 std::string_view bundleIdentifier,
                                 const HostedRecordFacts& record) {
    return text::lowercased(bundleIdentifier) == text::lowercased(identity.bundleIdentifier) &&
           record.teamIdentifier == identity.teamIdentifier;
}

bool applicationIdentityMatchesDecision(
    const HostedCatalogApplicationIdentity& identity,
    const HostedCatalogLookupFailures::SupportDecision& decision) {
    return text::equalsIgnoringCase(identity.bundleIdentifier, decision.bundleIdentifier) &&
           text::equalsIgnoringCase(identity.teamIdentifier, decision.teamIdentifier) &&
           identity.sourceVariant == decision.source.sourceVariant;
}

std::optional<std::pair<std::string, CatalogEntry>>
stampSourceCheckedAt(const std::string& requestedIdentifier,
                     const std::map<std::string, CatalogEntry>& entriesByLowercasedIdentifier,
                     const std::set<std::string>& strippedKeys,
                     const std::map<std::string, CatalogSourceFreshness>& freshnessByKey) {
    const std::string key = text::lowercased(requestedIdentifier);
    const auto entry = entriesByLowercasedIdentifier.find(key);
    if (entry == entriesByLowercasedIdentifier.end()) {
        return std::nullopt;
    }
    if (strippedKeys.contains(key)) {
        return std::pair{requestedIdentifier, strippingReleaseOffer(entry->second)};
    }
    CatalogEntry stamped = entry->second;
    stamped.sourceCheckedAt.reset();
    if (const auto freshness = freshnessByKey.find(key);
        freshness != freshnessByKey.end() && freshness->second.lastSuccessfulCheckAt) {
        stamped.sourceCheckedAt =
            parseHostedCatalogCheckDate(*freshness->second.lastSuccessfulCheckAt);
    }
    return std::pair{requestedIdentifier, std::move(stamped)};
}

CatalogEntry strippingReleaseOffer(const CatalogEntry& entry) {
    return makeCatalogEntry(CatalogEntry{
        .provider = entry.provider,
        .evidenceProviderIdentifiers = {},
        .bundleIdentifier = entry.bundleIdentifier,
        .name = entry.name,
        .updateChannel = entry.updateChannel,
        .latestVersion = std::nullopt,
        .latestBuild = std::nullopt,
        .publicLatestVersion = std::nullopt,
        .publicLatestBuild = std::nullopt,
        .versionMetadata = std::nullopt,
        .updateDownloadURL = std::nullopt,
        .expectedUpdateSHA256 = std::nullopt,
        .updateArtifacts = {},
        .requiresAssistedInstall = false,
        .artifactNotarizationStatus = std::nullopt,
        .isGitHubReleaseSource = false,
        .updatePublisherIdentity = std::nullopt,
        .releaseNotesURL = std::nullopt,
        .releaseNotesSummary = std::nullopt,
        .homepageURL = entry.homepageURL,
        .homebrewCaskToken = entry.homebrewCaskToken,
        .homebrewCaskVersion = std::nullopt,
        .homebrewCaskOutdated = false,
        .homebrewCaskAutoUpdates = false,
        .homebrewAdoptionCandidate = std::nullopt,
        .homebrewTapTrustRequirement = std::nullopt,
        .versionDisplayPolicy = entry.versionDisplayPolicy,
        // Construction adds the reviewed equivalences of the bundle identifier to this empty list.
        .versionEquivalences = {},
        .expectedBundleIdentifier = entry.expectedBundleIdentifier,
        .expectedTeamIdentifier = entry.expectedTeamIdentifier,
        .catalogConfidence = entry.catalogConfidence,
        .minimumConfidence = entry.minimumConfidence,
        .requiresTeamIdentifierConfirmation = entry.requiresTeamIdentifierConfirmation,
        .confirmsHomebrewCaskInstallation = false,
        .hasLiveHomebrewCaskReceipt = false,
        .homebrewCaskApplicationArtifactPaths = {},
        .homebrewCaskHasApplicationArtifact = false,
        .requiresHomebrewCaskInstallationConfirmation = false,
        .suppressesAppcastChecks = entry.suppressesAppcastChecks,
        .updatePolicy = entry.updatePolicy,
        .itemSupport = entry.itemSupport,
        .reviewedInstalledExecutables = entry.reviewedInstalledExecutables,
        .sourceCheckedAt = std::nullopt,
    });
}

void logHostedMetadataLookupFailure(SystemLog* log, std::string_view bundleIdentifier,
                                    std::string_view message) {
    if (log != nullptr) {
        log->log(LogLevel::error, "CatalogProvider",
                 "Hosted metadata lookup failed for " + std::string(bundleIdentifier) + ": " +
                     std::string(message));
    }
}

} // namespace veltrane
