// The third stage: the chosen entry's remaining data, the catalog policy's reviewed identities and
// required channel, the release tracks, appcast suppression and the explanations of doubtful
// results, in their fixed order.

#include <algorithm>
#include <set>

#include "Veltrane/Model/CatalogUpdatePolicyRules.h"
#include "Veltrane/Model/InstalledApplicationIdentityRules.h"
#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Scanning/CatalogEvidenceApplicationStages.h"
#include "Veltrane/Scanning/CatalogEvidenceChecks.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioBuildRule.h"

namespace veltrane::catalog_evidence {

namespace {

using Status = AppInventoryItem::UpdateStatus;
using Source = AppInventoryItem::Source;

bool test(const CatalogEvidenceRules::RowTest& rule, const AppInventoryItem& row) {
    return rule && rule(row);
}

AppInventoryItem applyRule(const CatalogEvidenceRules::RowRule& rule, const AppInventoryItem& row) {
    return rule ? rule(row) : row;
}

std::optional<AppReleaseMetadata> gaReleaseOf(const CatalogEvidenceApplicationContext& context,
                                              const CatalogEntry& entry) {
    return context.rules.releaseMetadata ? context.rules.releaseMetadata(entry, AppReleaseTrack::ga)
                                         : std::nullopt;
}

// The installed metadata with a recognised version and build, per-ecosystem records cleared.
AppVersionMetadata
rebuiltInstalledMetadata(const AppInventoryItem& row,
                         const std::optional<ReviewedReleaseIdentity>& identity) {
    AppVersionMetadata metadata = row.effectiveInstalledVersionMetadata();
    if (identity) {
        metadata.marketingVersion = identity->bundleVersion;
        metadata.build = identity->bundleBuild;
    }
    metadata.pythonPackage.reset();
    metadata.cargoPackage.reset();
    metadata.goPackage.reset();
    return metadata;
}

bool entryOffersVersion(const std::optional<CatalogEntry>& entry) {
    return entry && (entry->latestVersion || entry->latestBuild);
}

} // namespace

AppInventoryItem applyClosingPolicies(const CatalogEvidenceApplicationContext& context,
                                      WorkingValues values) {
    const auto& rules = context.rules;
    const std::optional<CatalogEntry> entry = chosenEntry(values);
    AppInventoryItem& row = values.row;

    // Entry data.
    row.homepageURL = entry ? entry->homepageURL : std::nullopt;
    row.homebrewCaskToken = entry ? entry->homebrewCaskToken : std::nullopt;
    row.homebrewCaskVersion = entry ? entry->homebrewCaskVersion : std::nullopt;
    row.homebrewCaskAutoUpdates = entry && entry->homebrewCaskAutoUpdates;
    row.confirmsHomebrewCaskInstallation = entry && entry->confirmsHomebrewCaskInstallation;

    const PublisherRules* publisher = findPublisherRules(context.publishers, row.bundleIdentifier);
    const auto ownHomebrewKey =
        publisher != nullptr ? publisher->homebrewEvidenceBundleIdentifier(row) : std::nullopt;
    if (ownHomebrewKey && values.resolvedSource == Source::homebrew) {
        std::string key(*ownHomebrewKey);
        key += URL::fileURL(std::filesystem::path(row.path), false).standardized().path();
        if (auto found = values.adjustedEntries.find(key);
            found != values.adjustedEntries.end() && !found->second.empty()) {
            auto entries =
                rules.vendorAdjustedEntries
                    ? rules.vendorAdjustedEntries(row.bundleIdentifier, row.teamIdentifier,
                                                  found->second, values.adjustedEntries)
                    : found->second;
            auto cask = std::find_if(entries.begin(), entries.end(), [&](const CatalogEntry& e) {
                return publisher->isHomebrewEntry(e);
            });
            if (cask != entries.end()) {
                row.homebrewCaskToken = cask->homebrewCaskToken;
                row.homebrewCaskVersion = cask->homebrewCaskVersion;
                row.homebrewCaskAutoUpdates = cask->homebrewCaskAutoUpdates;
                row.confirmsHomebrewCaskInstallation = true;
            }
        }
    }

    if (row.source == Source::homebrew || row.confirmsHomebrewCaskInstallation) {
        row.homebrewAdoptionCandidate.reset();
    } else {
        row.homebrewAdoptionCandidate = entry ? entry->homebrewAdoptionCandidate : std::nullopt;
    }
    row.homebrewTapTrustRequirement = entry ? entry->homebrewTapTrustRequirement : std::nullopt;
    row.catalogUpdatePolicy = entry ? entry->updatePolicy : std::nullopt;
    row.versionDisplayPolicy = entry ? entry->versionDisplayPolicy : std::nullopt;

    row.latestVersionMetadata = entry ? entryVersionMetadata(*entry) : std::nullopt;
    if (row.latestVersionMetadata) {
        row.latestVersionMetadata->catalogEvidenceOrigin =
            entry ? evidenceOriginForEntry(*entry, row) : std::nullopt;
    }
    if (test(rules.iStatMenusLiveArchiveCurrent, row)) {
        row.updateInstallError.reset();
    }

    // Catalog policy.
    const CatalogUpdatePolicy policy =
        CatalogUpdatePolicy::effectivePolicy(row.bundleIdentifier, row.catalogUpdatePolicy);
    if (policy.reviewedReleaseIdentity) {
        std::optional<ReviewedReleaseIdentity> identity;
        if (rules.reviewedReleaseIdentityOfInstallation) {
            identity = rules.reviewedReleaseIdentityOfInstallation(
                *policy.reviewedReleaseIdentity, row, context.reviewedReleaseFingerprintEvaluator);
        }
        row.installedVersionMetadata = rebuiltInstalledMetadata(row, identity);
        if (identity) {
            const bool newer = AppVersionComparator::compare(
                                   policy.reviewedReleaseIdentity->targetReleaseVersion,
                                   identity->releaseVersion) == ComparisonResult::orderedDescending;
            row.updateStatus = newer ? Status::updateAvailable : Status::current;
        } else {
            row.updateStatus = Status::unknown;
            row.updateDownloadURL.reset();
            row.expectedUpdateSHA256.reset();
        }
    }

    // Release tracks.
    row.gaRelease = entry ? gaReleaseOf(context, *entry) : std::nullopt;
    if (row.latestVersionMetadata && row.latestVersionMetadata->obsidianReleaseState &&
        row.latestVersionMetadata->obsidianReleaseState->localAppVersion) {
        const auto& state = *row.latestVersionMetadata->obsidianReleaseState;
        AppReleaseMetadata ga;
        ga.track = AppReleaseTrack::ga;
        ga.version = state.localAppVersion;
        ga.releaseChannel = inferReleaseChannel(*state.localAppVersion, std::nullopt, std::nullopt,
                                                AppReleaseChannel::stable);
        ga.isActionable = false;
        row.gaRelease = ga;
        if (!state.installerVersion.empty()) {
            row.betaRelease = betaReleaseMetadata(state.installerVersion);
        } else {
            row.betaRelease.reset();
        }
    }

    // Required release channel.
    if (!allowsOfferedReleaseChannel(policy, row, includesBetaUpdates(context),
                                     context.ruleEnvironment)) {
        row.latestVersionMetadata.reset();
        row.gaRelease.reset();
        row.updateStatus = Status::unknown;
        row.updateDownloadURL.reset();
        row.expectedUpdateSHA256.reset();
    }

    // Reviewed repository recognition.
    if (policy.reviewedRepositoryRecognition) {
        std::optional<ReviewedReleaseIdentity> recognised;
        if (rules.reviewedRepositoryRecognitionOfInstallation) {
            recognised = rules.reviewedRepositoryRecognitionOfInstallation(
                *policy.reviewedRepositoryRecognition, row,
                context.reviewedReleaseFingerprintEvaluator);
        }
        row.installedVersionMetadata = rebuiltInstalledMetadata(row, recognised);
        row.requiresAssistedInstall = false;
        row.expectedUpdateSHA256.reset();
        if (recognised) {
            if (!row.latestVersion) {
                row.updateStatus = Status::unknown;
            } else {
                row.updateStatus =
                    AppVersionComparator::compare(*row.latestVersion, recognised->bundleVersion) ==
                            ComparisonResult::orderedDescending
                        ? Status::updateAvailable
                        : Status::current;
            }
        } else {
            row.updateStatus = Status::unknown;
            row.updateDownloadURL.reset();
            row.gaRelease.reset();
        }
    }

    // Appcast checks.
    const std::string loweredID = text::lowercased(row.bundleIdentifier);
    row.suppressesAppcastChecks = (entry && entry->suppressesAppcastChecks) ||
                                  loweredID == stagingBundleIdentifier ||
                                  loweredID == stagingUIBundleIdentifier ||
                                  matchesConsulUpdateFeed(row.bundleIdentifier, row.appcastURL) ||
                                  matchesCleanShotUpdateFeed(row.bundleIdentifier, row.appcastURL);

    // Receipt conflict: the App Store keeps the copy until Homebrew's ownership is proven.
    if (values.hasReceiptConflict) {
        row.source = Source::appStore;
        row.updateChannel = AppInventoryItem::UpdateChannel::appStore;
        row.updateStatus = Status::sourceConflict;
        row.updateDownloadURL.reset();
        row.expectedUpdateSHA256.reset();
        row.updateArtifactNotarizationStatus.reset();
        row.updatePublisherIdentity.reset();
        row.selectedArtifactArchitecture.reset();
        row.downloadedUpdateURL.reset();
        row.updateDownloadedAt.reset();
        row.updateDownloadError.reset();
        row.requiresAssistedInstall = false;
        row.appLevelRequiresAssistedInstall = false;
        row.availableUpdateArtifacts.clear();
        row.updateCheckError = localized(sourceConflictKey, sourceConflictMessage);
    }

    const auto& failures = values.remainingFailures;
    if (test(rules.isGenuineObsidianApp, row)) {
        if (auto found = failures.find(std::string(obsidianProviderIdentifier));
            found != failures.end()) {
            row.updateCheckError = std::string(obsidianFailurePrefix) + found->second;
        }
    }

    // Dropbox's published releases.
    if (test(rules.isDropboxItem, row)) {
        const std::string key = installationEvidenceKey(row.bundleIdentifier, row.path);
        if (auto found = values.adjustedEntries.find(key);
            found != values.adjustedEntries.end() && rules.isDropboxPublishedReleasesEntry) {
            auto published = std::find_if(found->second.begin(), found->second.end(),
                                          rules.isDropboxPublishedReleasesEntry);
            if (published != found->second.end()) {
                auto metadata = entryVersionMetadata(*published);
                if (!metadata) {
                    metadata = AppVersionMetadata{};
                    metadata->catalogEvidenceOrigin =
                        evidenceOrigin(row, {std::string(dropboxProviderIdentifier)});
                }
                row.latestVersionMetadata = metadata;
                row.releaseNotesURL = published->releaseNotesURL;
                row.releaseNotesSummary = published->releaseNotesSummary;
                row.gaRelease = gaReleaseOf(context, *published);
            }
        }
        if (auto found = failures.find(std::string(dropboxProviderIdentifier));
            found != failures.end() && rules.applyDropboxReleaseChannelFailure) {
            row = rules.applyDropboxReleaseChannelFailure(row, found->second);
        }
    }

    // Generic source failure.
    if (!entryOffersVersion(entry) && row.updateStatus == Status::unknown &&
        !row.updateCheckError && !failures.empty()) {
        std::set<std::string> messages;
        for (const auto& failure : failures) {
            messages.insert(failure.second);
        }
        std::string message(sourceFailurePrefix);
        bool first = true;
        for (const auto& text : messages) {
            if (!first) {
                message += ' ';
            }
            message += text;
            first = false;
        }
        row.updateCheckError = std::move(message);
    }

    // A failure that says the installer is still being verified.
    if (!entryOffersVersion(entry) &&
        std::any_of(failures.begin(), failures.end(), [](const auto& failure) {
            return failure.second.find(installerVerificationMessage) != std::string::npos;
        })) {
        const auto checkedAt = row.updateCheckedAt;
        row = holdForInstallerVerification(row);
        row.updateCheckedAt = checkedAt;
    }

    // Homebrew owns the copy, but no release could be checked.
    if (row.updateStatus == Status::current && entry &&
        entry->provider == CatalogEntry::Provider::homebrewCask &&
        entry->hasLiveHomebrewCaskReceipt) {
        const auto bundle = values.adjustedEntries.find(row.bundleIdentifier);
        const bool releaseKnown =
            bundle != values.adjustedEntries.end() &&
            std::any_of(bundle->second.begin(), bundle->second.end(), [](const CatalogEntry& e) {
                return !e.hasLiveHomebrewCaskReceipt && (e.latestVersion || e.latestBuild);
            });
        if (!releaseKnown) {
            row.updateStatus = Status::unknown;
            row.updateCheckError = std::string(homebrewOwnershipWithoutReleaseMessage);
            row.updateCheckedAt = values.originalCheckedAt;
        }
    }

    // The source's own check time.
    if (entry && entry->sourceCheckedAt) {
        if (!row.latestVersionMetadata) {
            AppVersionMetadata metadata;
            metadata.marketingVersion = row.latestVersion;
            metadata.build = row.latestBuild;
            metadata.releaseChannel = AppReleaseChannel::stable;
            metadata.isActionable = true;
            row.latestVersionMetadata = AppVersionMetadata::make(std::move(metadata));
        }
        row.latestVersionMetadata->catalogSourceCheckedAt = entry->sourceCheckedAt;
    }

    // Closing corrections, in their order.
    row = applyAndroidStudioBuildRule(row);
    row = applyRule(rules.applyIOSAppStoreVersionRule, row);
    if (publisher != nullptr) {
        row = publisher->correctClosingRow(std::move(row));
    }
    row = applyRule(rules.applyBlackmagicInstallerOwnership, row);
    return row;
}

} // namespace veltrane::catalog_evidence
