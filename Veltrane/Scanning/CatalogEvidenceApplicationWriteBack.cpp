// The second stage: keeping the last verified offer when its sources failed, or writing the
// resolution (channel, status, message, versions, download and artifacts) into the row.

#include <algorithm>
#include <set>

#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Scanning/CatalogEvidenceApplicationStages.h"
#include "Veltrane/Scanning/CatalogEvidenceChecks.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/UpdateInstallerRules.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioRules.h"

namespace veltrane::catalog_evidence {

namespace {

using Status = AppInventoryItem::UpdateStatus;
using Channel = AppInventoryItem::UpdateChannel;
using Arch = UpdateArtifactArchitecture;

// The Tor Project's code-signing team identifier is configuration this build must supply; until
// it does, the Tor Browser explanation never applies.
constexpr std::optional<std::string_view> torProjectTeamIdentifier = std::nullopt;

bool isTorBrowser(const AppInventoryItem& row) {
    const std::string lowered = text::lowercased(row.bundleIdentifier);
    return lowered == "org.torproject.torbrowser" || lowered == "org.torproject.torbrowseralpha";
}

bool test(const CatalogEvidenceRules::RowTest& rule, const AppInventoryItem& row) {
    return rule && rule(row);
}

bool explainsNonActionableRelease(const CatalogEvidenceApplicationContext& context,
                                  const AppInventoryItem& row) {
    const auto* publisher = findPublisherRules(context.publishers, row.bundleIdentifier);
    return publisher != nullptr && publisher->explainsNonActionableRelease(row);
}

bool hasNonActionableMetadata(const std::optional<CatalogEntry>& entry) {
    return entry && entry->versionMetadata && !entry->versionMetadata->isActionable;
}

Arch readUniversal(Arch architecture) {
    return architecture == Arch::universalArm64 || architecture == Arch::universalX86_64
               ? Arch::universal
               : architecture;
}

// The selection recorded for a previous offered architecture.
Arch selectionFor(Arch architecture) {
    switch (architecture) {
    case Arch::universalArm64:
        return Arch::arm64;
    case Arch::universalX86_64:
        return Arch::x86_64;
    default:
        return architecture;
    }
}

// The single distinct value of the artifacts' texts, when there is exactly one.
template <typename Field>
std::optional<std::string> singleArtifactValue(const std::vector<UpdateArtifact>& artifacts,
                                               Field field) {
    std::set<std::string> values;
    for (const auto& artifact : artifacts) {
        if (const auto& value = artifact.*field) {
            values.insert(*value);
        }
    }
    return values.size() == 1 ? std::optional(*values.begin()) : std::nullopt;
}

std::string notRefreshedMessage(const CatalogEvidenceOrigin& origin,
                                const CatalogProviderFailureMessages& failures) {
    std::string message(notRefreshedPrefix);
    bool first = true;
    // The identifiers are a sorted set: ascending order of provider identifier.
    for (const auto& provider : origin.providerIdentifiers) {
        auto found = failures.find(provider);
        if (found == failures.end()) {
            continue;
        }
        if (!first) {
            message += ' ';
        }
        message += found->second;
        first = false;
    }
    return message;
}

bool newerThanCatalog(const CatalogEvidenceApplicationContext& context, const WorkingValues& values,
                      const std::optional<CatalogEntry>& entry,
                      const std::optional<CatalogEvidenceOrigin>& origin) {
    const auto& row = values.row;
    const auto& rules = context.rules;
    const bool notionOrNative =
        test(rules.isNotionItem, row) ||
        (entry && entry->updatePolicy && entry->updatePolicy->homebrewNativeDiscovery &&
         rules.homebrewNativeDiscoveryAccepts &&
         rules.homebrewNativeDiscoveryAccepts(*entry->updatePolicy->homebrewNativeDiscovery, row));
    if (!notionOrNative || !row.hasAvailableUpdate(context.ruleEnvironment)) {
        return false;
    }
    if (row.updateChannel != Channel::tauri && row.updateChannel != Channel::electron) {
        return false;
    }
    const std::string feedKey(row.updateChannel == Channel::tauri ? tauriProviderIdentifier
                                                                  : electronProviderIdentifier);
    if (!values.remainingFailures.contains(feedKey) || !origin ||
        !origin->providerIdentifiers.contains(feedKey)) {
        return false;
    }
    if (!row.latestVersion) {
        return false;
    }
    return !entry || !entry->latestVersion ||
           AppVersionComparator::compare(*row.latestVersion, *entry->latestVersion) ==
               ComparisonResult::orderedDescending;
}

bool evidenceTestPasses(const CatalogEvidenceApplicationContext& context,
                        const WorkingValues& values, const std::optional<CatalogEntry>& entry,
                        const CatalogEvidenceOrigin& origin, bool newer) {
    const auto& selected = values.resolution.updateDecision.selectedEvidence;
    if (!selected || selected->claim == UpdateEvidence::Claim::unknown ||
        selected->authority == UpdateEvidence::Authority::discovery || newer) {
        return true;
    }
    const auto& row = values.row;
    const auto& rules = context.rules;
    const std::string obsidian(obsidianProviderIdentifier);
    if (test(rules.isGenuineObsidianApp, row) && origin.providerIdentifiers.contains(obsidian) &&
        values.remainingFailures.contains(obsidian)) {
        return true;
    }
    return (explainsNonActionableRelease(context, row) || test(rules.isIStatMenusItem, row)) &&
           hasNonActionableMetadata(entry) && !entry->latestVersion &&
           entry->evidenceProviderIdentifiers == origin.providerIdentifiers;
}

bool retainsEvidence(const CatalogEvidenceApplicationContext& context, const WorkingValues& values,
                     const std::optional<CatalogEntry>& entry,
                     const std::optional<CatalogEvidenceOrigin>& origin, bool newer) {
    const auto& row = values.row;
    if (!origin || origin->providerIdentifiers.empty() ||
        evidenceOrigin(row, origin->providerIdentifiers) != *origin ||
        !offersDownloadsFromAppcastSite(row)) {
        return false;
    }
    const bool originFailed = std::any_of(
        origin->providerIdentifiers.begin(), origin->providerIdentifiers.end(),
        [&](const std::string& provider) { return values.remainingFailures.contains(provider); });
    if (!newer && !originFailed) {
        return false;
    }
    if (!evidenceTestPasses(context, values, entry, *origin, newer) || values.hasReceiptConflict) {
        return false;
    }
    if (!row.hasAvailableUpdate(context.ruleEnvironment) &&
        !(row.updateStatus == Status::current && (row.latestVersion || row.latestBuild))) {
        return false;
    }
    if (row.updateChannel == Channel::sparkle || row.isAppStoreDistributed() ||
        row.bundleIdentifier == edenBundleIdentifier) {
        return false;
    }
    if (isTorBrowser(row) && hasNonActionableMetadata(entry)) {
        return false;
    }
    return !(row.catalogUpdatePolicy && (row.catalogUpdatePolicy->reviewedReleaseIdentity ||
                                         row.catalogUpdatePolicy->reviewedRepositoryRecognition));
}

void clearOfferedDownload(AppInventoryItem& row) {
    row.updateDownloadURL.reset();
    row.expectedUpdateSHA256.reset();
    row.updateArtifactNotarizationStatus.reset();
    row.updatePublisherIdentity.reset();
    row.sparkleArchiveSignature.reset();
    row.sparkleArchiveDSASignature.reset();
    row.sparkleArchiveLength.reset();
    row.selectedArtifactArchitecture.reset();
    row.requiresAssistedInstall = false;
    row.appLevelRequiresAssistedInstall = false;
    row.availableUpdateArtifacts.clear();
}

} // namespace

StageOutcome writeBackResolution(const CatalogEvidenceApplicationContext& context,
                                 WorkingValues values) {
    StageOutcome outcome;
    const auto& rules = context.rules;
    const std::optional<CatalogEntry> entry = chosenEntry(values);
    AppInventoryItem& row = values.row;
    const std::optional<CatalogEvidenceOrigin> origin =
        row.latestVersionMetadata ? row.latestVersionMetadata->catalogEvidenceOrigin : std::nullopt;
    const bool newer = newerThanCatalog(context, values, entry, origin);

    // The sources of the last verified offer failed: keep it and say so.
    if (retainsEvidence(context, values, entry, origin, newer)) {
        AppInventoryItem kept = row;
        kept.updateCheckError = notRefreshedMessage(*origin, values.remainingFailures);
        if (kept.updateCheckError->find(installerVerificationMessage) != std::string::npos) {
            kept = holdForInstallerVerification(kept);
        }
        const std::string dropbox(dropboxProviderIdentifier);
        if (test(rules.isDropboxItem, kept) && rules.applyDropboxReleaseChannelFailure) {
            if (auto found = values.remainingFailures.find(dropbox);
                found != values.remainingFailures.end()) {
                kept = rules.applyDropboxReleaseChannelFailure(kept, found->second);
            }
        }
        outcome.result = std::move(kept);
        return outcome;
    }

    // No entry for the bundle while a Sparkle offer stands unchanged.
    const auto bundleList = values.adjustedEntries.find(row.bundleIdentifier);
    const bool bundleEmpty =
        bundleList == values.adjustedEntries.end() || bundleList->second.empty();
    if (bundleEmpty && !values.hasReceiptConflict && offersDownloadsFromAppcastSite(row) &&
        test(rules.keepsPreviousSparkleOffer, row)) {
        outcome.result = row;
        return outcome;
    }

    const Status decided = values.resolution.resolvedUpdateStatus();

    // Message.
    row.updateCheckError.reset();
    const bool explainsNonActionable =
        explainsNonActionableRelease(context, row) || test(rules.isIStatMenusItem, row) ||
        (isTorBrowser(row) && torProjectTeamIdentifier && row.teamIdentifier &&
         *row.teamIdentifier == *torProjectTeamIdentifier);
    if (explainsNonActionable && hasNonActionableMetadata(entry)) {
        row.updateCheckError = entry->releaseNotesSummary;
    }
    if (isAndroidStudioApplicationItem(row) && decided == Status::unknown) {
        row.updateCheckError = std::string(androidStudioUnverifiedBuildMessage);
    }

    // Channel, with the previous row and its download state saved.
    const AppInventoryItem previous = row;
    const UpdateArtifactFingerprint savedFingerprint = previous.updateArtifactFingerprint();
    row.updateChannel = values.resolution.updateChannel;

    // Offer flag.
    bool offered = false;
    if (entry) {
        const auto& policy = entry->updatePolicy;
        const bool reviewed =
            policy &&
            ((policy->reviewedRepositoryRecognition &&
              (rules.recognizesReviewedRepository
                   ? rules.recognizesReviewedRepository(*policy->reviewedRepositoryRecognition)
                   : policy->reviewedRepositoryRecognition->isAccepted())) ||
             (policy->reviewedReleaseIdentity && rules.recognizesReviewedReleaseIdentity &&
              rules.recognizesReviewedReleaseIdentity(*policy->reviewedReleaseIdentity)));
        offered = reviewed || catalogDownloadOfferStands(decided, row.version, row.build, entry);
        if (policy && policy->management == CatalogUpdatePolicy::Management::metadataOnly) {
            offered = false;
        }
    }
    row.updateStatus = decided;

    // Assisted installation.
    bool assisted = false;
    if (offered && entry) {
        assisted = rules.catalogEntryRequiresAssistedInstall
                       ? rules.catalogEntryRequiresAssistedInstall(*entry, row.signingStatus,
                                                                   row.teamIdentifier)
                       : offeredUpdateRequiresAssistedInstall(*entry, row.signingStatus,
                                                              row.teamIdentifier);
    }

    // Latest version.
    row.latestVersion = entry ? entry->latestVersion : std::nullopt;
    row.latestBuild = entry ? entry->latestBuild : std::nullopt;

    // Download fields.
    if (!offered) {
        clearOfferedDownload(row);
    } else {
        row.updateDownloadURL = entry->updateDownloadURL;
        row.expectedUpdateSHA256 = entry->expectedUpdateSHA256;
        row.updateArtifactNotarizationStatus = entry->artifactNotarizationStatus;
        row.updatePublisherIdentity = entry->updatePublisherIdentity;
        row.requiresAssistedInstall = assisted;
        row.appLevelRequiresAssistedInstall = assisted;
        row.sparkleArchiveSignature.reset();
        row.sparkleArchiveDSASignature.reset();
        row.sparkleArchiveLength.reset();
        row.selectedArtifactArchitecture.reset();
        row.availableUpdateArtifacts = entry->updateArtifacts;

        const std::optional<std::string> offeredVersion =
            entry->latestVersion
                ? entry->latestVersion
                : singleArtifactValue(entry->updateArtifacts, &UpdateArtifact::version);
        const std::optional<std::string> offeredBuild =
            entry->latestBuild
                ? entry->latestBuild
                : singleArtifactValue(entry->updateArtifacts, &UpdateArtifact::build);

        const VeltraneArchitecture runtime = context.runtimeArchitecture;
        const std::optional<Arch> previousOffered = previous.offeredUpdateArchitecture();
        std::optional<Arch> previousArtifactArchitecture;
        if (auto artifact = previous.artifactForDownloadURL()) {
            previousArtifactArchitecture = artifact->architecture;
        } else if (previous.selectedArtifactArchitecture) {
            previousArtifactArchitecture = readUniversal(*previous.selectedArtifactArchitecture);
        }
        const bool keepUniversal = previous.downloadedUpdateURL.has_value() &&
                                   previousArtifactArchitecture == Arch::universal &&
                                   previousOffered && *previousOffered != Arch::universal &&
                                   artifactArchitectureRuns(*previousOffered, runtime);

        std::optional<UpdateArtifact> matched;
        if (previous.latestVersion == offeredVersion && previous.latestBuild == offeredBuild) {
            for (const auto& artifact : entry->updateArtifacts) {
                if (isRecordedUpdateArtifact(artifact, runtime, previous, previousOffered,
                                             keepUniversal, offeredVersion, offeredBuild)) {
                    matched = artifact;
                    break;
                }
            }
        }
        std::optional<UpdateArtifact> chosen = matched;
        if (!chosen) {
            const bool ceiling = meetsReviewedMacOSCeilingQualification(
                row, runtime, context.ruleEnvironment.macOSVersion);
            auto suitable = UpdateArtifact::makeArtifacts(entry->updateArtifacts, runtime,
                                                          row.architectures, ceiling);
            if (!suitable.empty()) {
                chosen = suitable.front();
            }
        }
        if (chosen) {
            bool selected = false;
            try {
                row = row.selectUpdateArtifact(chosen->id(), runtime, context.ruleEnvironment);
                selected = true;
            } catch (const std::exception&) {
                // A failed selection leaves the row without a selected architecture.
            }
            if (selected && matched && previousOffered &&
                artifactArchitectureRuns(*previousOffered, runtime) &&
                (matched->architecture == Arch::unspecified ||
                 (matched->architecture == Arch::universal && keepUniversal))) {
                Arch reference = Arch::universal;
                if (matched->architecture == Arch::unspecified) {
                    reference = previous.selectedArtifactArchitecture
                                    ? readUniversal(*previous.selectedArtifactArchitecture)
                                    : *previousOffered;
                }
                Arch recorded = selectionFor(*previousOffered);
                const bool universalReference = reference == Arch::universal ||
                                                reference == Arch::universalArm64 ||
                                                reference == Arch::universalX86_64;
                if (universalReference && recorded == Arch::arm64) {
                    recorded = Arch::universalArm64;
                } else if (universalReference && recorded == Arch::x86_64) {
                    recorded = Arch::universalX86_64;
                }
                row.selectedArtifactArchitecture = recorded;
                if (keepUniversal) {
                    row.downloadedUpdateURL = previous.downloadedUpdateURL;
                    row.updateDownloadedAt = previous.updateDownloadedAt;
                    row.updateDownloadError = previous.updateDownloadError;
                }
            }
        }
    }

    // Release notes.
    const bool notesShown =
        entry &&
        (offered || (entryVersionMetadata(*entry) && !entryVersionMetadata(*entry)->isActionable));
    row.releaseNotesURL = notesShown ? entry->releaseNotesURL : std::nullopt;
    row.releaseNotesSummary = notesShown ? entry->releaseNotesSummary : std::nullopt;

    // A downloaded file counts only for the offer it was downloaded for.
    if (!row.updateDownloadURL || row.updateArtifactFingerprint() != savedFingerprint) {
        row.downloadedUpdateURL.reset();
        row.updateDownloadedAt.reset();
        row.updateDownloadError.reset();
    } else {
        row.downloadedUpdateURL = previous.downloadedUpdateURL;
        row.updateDownloadedAt = previous.updateDownloadedAt;
        row.updateDownloadError = previous.updateDownloadError;
    }

    outcome.values = std::move(values);
    return outcome;
}

} // namespace veltrane::catalog_evidence
