#include "Veltrane/Scanning/CatalogEvidenceApplication.h"

#include <algorithm>
#include <filesystem>

#include "Veltrane/Catalog/CatalogEntryEnrichment.h"
#include "Veltrane/Catalog/CatalogEntryOffer.h"
#include "Veltrane/Catalog/CatalogEntryPublisherTests.h"
#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Catalog/CorroboratedArtifacts.h"
#include "Veltrane/Model/ApplicationReleasePreference.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/CatalogEvidenceApplicationStages.h"
#include "Veltrane/Scanning/CatalogEvidenceCaskOwnership.h"
#include "Veltrane/Scanning/CatalogEvidenceChecks.h"
#include "Veltrane/Services/BundlePaths.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/OwnStagingBuildRow.h"
#include "Veltrane/Vendors/Dropbox/DropboxRules.h"
#include "Veltrane/Vendors/FuseT/FuseTRules.h"
#include "Veltrane/Vendors/Maxon/MaxonRules.h"

namespace veltrane {

namespace {

using Status = AppInventoryItem::UpdateStatus;
using Source = AppInventoryItem::Source;

void clearDownloadOffer(AppInventoryItem& row) {
    row.updateDownloadURL.reset();
    row.expectedUpdateSHA256.reset();
    row.selectedArtifactArchitecture.reset();
    row.downloadedUpdateURL.reset();
    row.updateDownloadedAt.reset();
    row.availableUpdateArtifacts.clear();
}

// The host of a URL, lower-cased, without a leading "www.".
std::optional<std::string> siteHost(const URL& url) {
    auto host = url.host();
    if (!host || host->empty()) {
        return std::nullopt;
    }
    std::string lowered = text::lowercased(*host);
    if (lowered.starts_with("www.")) {
        lowered.erase(0, 4);
    }
    return lowered;
}

// Same site: the hosts are equal, or one lies under the other.
bool sharesSite(const URL& url, const std::string& site) {
    auto host = siteHost(url);
    if (!host) {
        return false;
    }
    auto under = [](const std::string& a, const std::string& b) {
        return a == b ||
               (a.size() > b.size() && a.ends_with(b) && a[a.size() - b.size() - 1] == '.');
    };
    return under(*host, site) || under(site, *host);
}

} // namespace

AppInventoryItem holdForInstallerVerification(const AppInventoryItem& item) {
    AppInventoryItem row = item;
    row.updateStatus = Status::unknown;
    row.updateCheckError = std::string(catalog_evidence::installerVerificationMessage);
    clearDownloadOffer(row);
    row.updateDownloadError.reset();
    row.sparkleArchiveSignature.reset();
    row.sparkleArchiveDSASignature.reset();
    row.sparkleArchiveLength.reset();
    return row;
}

std::string installationEvidenceKey(std::string_view bundleIdentifier, std::string_view path) {
    return bundleInstallationKey(bundleIdentifier, path);
}

bool offersDownloadsFromAppcastSite(const AppInventoryItem& item) {
    if (!item.appcastURL) {
        return true;
    }
    auto site = siteHost(*item.appcastURL);
    if (!site) {
        return true;
    }
    if (item.updateDownloadURL && !sharesSite(*item.updateDownloadURL, *site)) {
        return false;
    }
    return std::all_of(item.availableUpdateArtifacts.begin(), item.availableUpdateArtifacts.end(),
                       [&](const UpdateArtifact& artifact) {
                           return !artifact.downloadURL || sharesSite(*artifact.downloadURL, *site);
                       });
}

bool artifactArchitectureRuns(UpdateArtifactArchitecture architecture,
                              VeltraneArchitecture runtime) {
    using A = UpdateArtifactArchitecture;
    switch (runtime) {
    case VeltraneArchitecture::arm64:
        return architecture == A::arm64 || architecture == A::universalArm64 ||
               architecture == A::universal;
    case VeltraneArchitecture::x86_64:
        return architecture == A::x86_64 || architecture == A::universalX86_64 ||
               architecture == A::universal;
    case VeltraneArchitecture::unknown:
        break;
    }
    return false;
}

CatalogEvidenceApplicationContext
CatalogEvidenceApplicationContext::fromScanner(const ApplicationScanner& scanner) {
    CatalogEvidenceApplicationContext context;
    context.clock = scanner.context.clock();
    context.installedCodeFingerprintEvaluator = scanner.installedCodeFingerprintEvaluator;
    context.reviewedReleaseFingerprintEvaluator = scanner.reviewedReleaseFingerprintEvaluator;
    context.googleTicketStoreURLs = scanner.googleTicketStoreURLs;
    context.defaultGoogleTicketStoreURLs =
        scanner.inspector.publisherRules.googleKeystoneTicketStoreURLs;
    context.includesBetaUpdates = scanner.includesBetaUpdates;
    context.runtimeArchitecture = scanner.runtimeArchitecture;
    context.ruleEnvironment = scanner.inspector.ruleEnvironment;
    context.rules.resolveCatalogUpdate = scanner.inspector.resolveCatalogUpdate;
    context.applicableCatalogEntries = scanner.inspector.applicableCatalogEntries;
    context.publishers = scanner.inspector.publishers;
    if (const auto& google =
            scanner.inspector.publisherRules.googleSoftwareUpdateProductFromTicketStores) {
        context.rules.registeredGoogleKeystoneProductID =
            [google](const URL& bundleURL, std::string_view bundleIdentifier,
                     const std::optional<std::string>&, const std::vector<URL>& stores) {
                return google(bundleURL, bundleIdentifier, stores);
            };
    }
    if (const auto& release = scanner.inspector.publisherRules.catalogEntryGARelease) {
        context.rules.releaseMetadata = [release](const CatalogEntry& entry,
                                                  AppReleaseTrack track) {
            return track == AppReleaseTrack::ga ? release(entry) : std::nullopt;
        };
    }
    return context;
}

namespace catalog_evidence {

Date currentTime(const CatalogEvidenceApplicationContext& context) {
    return context.clock.get().now();
}

bool includesBetaUpdates(const CatalogEvidenceApplicationContext& context) {
    return context.includesBetaUpdates ? context.includesBetaUpdates() : false;
}

std::optional<CatalogEntry> chosenEntry(const WorkingValues& values) {
    return values.resolution.catalogEntry;
}

std::optional<AppVersionMetadata> entryVersionMetadata(const CatalogEntry& entry) {
    return offeredVersionMetadata(entry);
}

namespace {

bool isStagingIdentifier(std::string_view bundleIdentifier) {
    const std::string lowered = text::lowercased(bundleIdentifier);
    return lowered == stagingBundleIdentifier || lowered == stagingUIBundleIdentifier;
}

const std::vector<CatalogEntry>* entriesUnder(const CatalogEntriesByKey& map,
                                              const std::string& key) {
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

bool anyConfirmsCask(const std::vector<CatalogEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const CatalogEntry& entry) {
        return entry.confirmsHomebrewCaskInstallation;
    });
}

// Expected identity and confidence of an entry against the copy.
bool defaultAppliesToInstallation(const CatalogEntry& entry, const AppInventoryItem& row) {
    if (entry.expectedBundleIdentifier && text::lowercased(*entry.expectedBundleIdentifier) !=
                                              text::lowercased(row.bundleIdentifier)) {
        return false;
    }
    if (entry.expectedTeamIdentifier && entry.expectedTeamIdentifier != row.teamIdentifier) {
        return false;
    }
    if (entry.requiresTeamIdentifierConfirmation &&
        (!row.teamIdentifier || !entry.expectedTeamIdentifier)) {
        return false;
    }
    if (entry.minimumConfidence &&
        (!entry.catalogConfidence || *entry.catalogConfidence < *entry.minimumConfidence)) {
        return false;
    }
    if (row.appcastURL) {
        AppInventoryItem probe = row;
        probe.updateDownloadURL = entry.updateDownloadURL;
        probe.availableUpdateArtifacts = entry.updateArtifacts;
        if (!offersDownloadsFromAppcastSite(probe)) {
            return false;
        }
    }
    return true;
}

AppInventoryItem sourceUnavailableHold(const AppInventoryItem& item, Date now) {
    AppInventoryItem row = holdForInstallerVerification(item);
    row.updateCheckError = std::string(updateSourceUnavailableMessage);
    row.latestVersion.reset();
    row.latestBuild.reset();
    row.latestVersionMetadata.reset();
    row.updatePublisherIdentity.reset();
    row.updateArtifactNotarizationStatus.reset();
    row.updateCheckedAt = now;
    return row;
}

AppInventoryItem cascadeurHold(const AppInventoryItem& item, const std::string& message, Date now) {
    AppInventoryItem row = item;
    row.updateStatus = Status::unknown;
    row.updateCheckError = std::string(cascadeurFailurePrefix) + message;
    row.latestVersion.reset();
    row.latestBuild.reset();
    row.latestVersionMetadata.reset();
    row.gaRelease.reset();
    row.betaRelease.reset();
    row.updatePublisherIdentity.reset();
    row.updateArtifactNotarizationStatus.reset();
    clearDownloadOffer(row);
    row.updateCheckedAt = now;
    return row;
}

// The TestFlight row when no owner rule is given: left to TestFlight, nothing offered.
AppInventoryItem testFlightSelfManaged(const AppInventoryItem& item) {
    AppInventoryItem row = item;
    row.updateChannel = AppInventoryItem::UpdateChannel::unknown;
    row.updateStatus = Status::selfManaged;
    row.suppressesAppcastChecks = true;
    row.latestVersion.reset();
    row.latestBuild.reset();
    row.latestVersionMetadata.reset();
    row.gaRelease.reset();
    row.betaRelease.reset();
    row.updatePublisherIdentity.reset();
    row.updateArtifactNotarizationStatus.reset();
    clearDownloadOffer(row);
    row.updateDownloadError.reset();
    row.sparkleArchiveSignature.reset();
    row.sparkleArchiveDSASignature.reset();
    row.sparkleArchiveLength.reset();
    row.requiresAssistedInstall = false;
    row.appLevelRequiresAssistedInstall.reset();
    row.releaseNotesURL.reset();
    row.releaseNotesSummary.reset();
    row.updateCheckError.reset();
    row.catalogUpdatePolicy.reset();
    row.homebrewCaskToken.reset();
    row.homebrewCaskVersion.reset();
    row.homebrewCaskAutoUpdates = false;
    row.confirmsHomebrewCaskInstallation = false;
    row.homebrewAdoptionCandidate.reset();
    row.homebrewTapTrustRequirement.reset();
    return row;
}

} // namespace

StageOutcome prepareCandidates(const CatalogEvidenceApplicationContext& context,
                               const AppInventoryItem& item,
                               const CatalogEntriesByKey& entriesByKey,
                               const CatalogProviderFailureMessages& failures) {
    const auto& rules = context.rules;
    StageOutcome outcome;
    auto finish = [&](AppInventoryItem row) {
        outcome.result = std::move(row);
        return outcome;
    };

    if (isCatalogPackageContainmentBlocked(item)) {
        return finish(applyingCatalogPackageContainment(item));
    }
    if (item.source == Source::testFlight) {
        return finish(rules.markTestFlightRowSelfManaged ? rules.markTestFlightRowSelfManaged(item)
                                                         : testFlightSelfManaged(item));
    }
    if (item.source == Source::direct &&
        std::any_of(failures.begin(), failures.end(), [](const auto& failure) {
            return failure.second == updateSourceUnavailableMessage;
        })) {
        return finish(sourceUnavailableHold(item, currentTime(context)));
    }
    if (isFuseTFSKitServer(item.bundleIdentifier, item.teamIdentifier.value_or(""),
                           item.signingStatus) &&
        item.version == fuseTServerVersion && item.updateCheckError) {
        return finish(item);
    }
    if (isStagingIdentifier(item.bundleIdentifier)) {
        return finish(markOwnStagingBuildSelfManaged(item));
    }
    if (item.bundleIdentifier == cascadeurBundleIdentifier) {
        if (auto found = failures.find(std::string(cascadeurProviderIdentifier));
            found != failures.end()) {
            return finish(cascadeurHold(item, found->second, currentTime(context)));
        }
    }

    WorkingValues& values = outcome.values;
    values.originalCheckedAt = item.updateCheckedAt;
    values.row = item;
    AppInventoryItem& row = values.row;
    if (auto metadata = dropboxInstalledVersionMetadata(row)) {
        row.installedVersionMetadata = std::move(metadata);
    }
    if (const auto* publisher = findPublisherRules(context.publishers, row.bundleIdentifier)) {
        row = publisher->adjustInstalledVersion(std::move(row));
    }

    // Blackmagic evidence of this copy, and the entry adjustments of the vendors.
    const std::string& bundleID = item.bundleIdentifier;
    const std::string installationKey = installationEvidenceKey(bundleID, item.path);
    std::optional<CatalogEntry> blackmagicEntry;
    if (const auto* perCopy = entriesUnder(entriesByKey, installationKey)) {
        auto found = std::find_if(perCopy->begin(), perCopy->end(), [](const CatalogEntry& entry) {
            return entry.provider == CatalogEntry::Provider::blackmagic;
        });
        if (found != perCopy->end()) {
            blackmagicEntry = *found;
        }
    }
    auto ownershipMatches = [&](const BlackmagicInstallerOwnership& ownership) {
        return rules.blackmagicOwnershipMatchesInstallation &&
               rules.blackmagicOwnershipMatchesInstallation(ownership, row);
    };
    const std::string blackmagicKey(blackmagicProviderIdentifier);
    if (blackmagicEntry && blackmagicEntry->updatePolicy &&
        blackmagicEntry->updatePolicy->blackmagicInstaller) {
        const auto& ownership = *blackmagicEntry->updatePolicy->blackmagicInstaller;
        if (!ownershipMatches(ownership)) {
            values.blackmagicFailure = ownership.checkError;
        }
    } else if (auto found = failures.find(blackmagicKey); found != failures.end()) {
        values.blackmagicFailure = found->second;
    }
    values.remainingFailures = failures;
    if (blackmagicEntry) {
        values.remainingFailures.erase(blackmagicKey);
    }
    values.adjustedEntries = entriesByKey;
    if (rules.mergeBlackmagicInstallationEntries) {
        values.adjustedEntries =
            rules.mergeBlackmagicInstallationEntries(bundleID, item.path, values.adjustedEntries);
    }
    if (rules.adjustDropboxCatalogEntries) {
        values.adjustedEntries =
            rules.adjustDropboxCatalogEntries(bundleID, item.path, values.adjustedEntries);
    }
    auto& adjusted = values.adjustedEntries;
    auto bundleEntries = [&]() -> std::vector<CatalogEntry> {
        const auto* list = entriesUnder(adjusted, bundleID);
        return list ? *list : std::vector<CatalogEntry>{};
    };

    // A Blackmagic installation whose provider failed is held.
    {
        const auto entries = bundleEntries();
        const bool confirmsCask = anyConfirmsCask(entries);
        if (rules.isBlackmagicDirectInstallation && rules.isBlackmagicDirectInstallation(row) &&
            !confirmsCask && values.blackmagicFailure) {
            AppInventoryItem held = holdForInstallerVerification(row);
            held.catalogUpdatePolicy.reset();
            held.latestVersion.reset();
            held.latestBuild.reset();
            held.latestVersionMetadata.reset();
            held.updatePublisherIdentity.reset();
            held.updateArtifactNotarizationStatus.reset();
            held.updateCheckedAt = currentTime(context);
            held.updateCheckError = *values.blackmagicFailure;
            return finish(std::move(held));
        }
        if (!confirmsCask) {
            auto owned = std::find_if(entries.begin(), entries.end(), [&](const CatalogEntry& e) {
                return confirmsBlackmagicInstallerOwnership(
                    e, row, rules.blackmagicOwnershipMatchesInstallation);
            });
            if (owned != entries.end()) {
                adjusted[bundleID] = {*owned};
            }
        }
    }

    // Eden: only a recognised copy may be described by a catalog entry.
    if (bundleID == edenBundleIdentifier) {
        std::optional<EdenInstallationFacts> eden;
        if (rules.resolveEdenForgejoInstallation) {
            eden = rules.resolveEdenForgejoInstallation(
                URL::fileURL(std::filesystem::path(item.path), true), bundleEntries(),
                context.installedCodeFingerprintEvaluator);
        }
        if (eden) {
            row.version = eden->version;
            row.build = eden->build;
            row.installedVersionMetadata = eden->installedVersionMetadata;
        } else {
            adjusted[bundleID] = {};
        }
    }

    // Embedded runtimes: entries must be adjusted for the runtime or they do not apply.
    if (auto runtime = readBundleRuntimeInfo(URL::fileURL(std::filesystem::path(item.path), true));
        runtime && runtime->dosBoxRuntime) {
        if (auto found = adjusted.find(bundleID); found != adjusted.end()) {
            std::vector<CatalogEntry> kept;
            const auto variant = InstalledRuntimeVariant::fromBundleRuntime(*runtime);
            for (const auto& entry : found->second) {
                auto changed = rules.adjustEntryForEmbeddedRuntime
                                   ? rules.adjustEntryForEmbeddedRuntime(entry, *runtime)
                                   : runtimeVariantCatalogEntry(entry, variant);
                if (changed) {
                    kept.push_back(std::move(*changed));
                }
            }
            found->second = std::move(kept);
        }
    }

    // Installation source.
    InstallationSourceDecision source{row.source, false};
    if (rules.resolveInstallationSource && row.source != Source::system) {
        source = rules.resolveInstallationSource(row, adjusted);
    } else if (!rules.resolveInstallationSource) {
        const auto ownership = homebrewCaskOwnershipSource(
            row.source, row.path, row.bundleIdentifier, row.version, row.build, row.signingStatus,
            row.teamIdentifier, adjusted, context.applicableCatalogEntries);
        source = {ownership.source, ownership.appStoreKept};
    }
    row.source = source.source;
    values.resolvedSource = source.source;
    values.hasReceiptConflict = source.hasReceiptConflict;

    if (row.updateChannel == AppInventoryItem::UpdateChannel::adobeRemoteUpdateManager &&
        isMaxonCinema4DItem(row)) {
        if (rules.applyCinema4DAfterEffectsAddOnRule) {
            return finish(rules.applyCinema4DAfterEffectsAddOnRule(row));
        }
        AppInventoryItem addOn = row;
        addOn.updateCheckError = std::string(cinema4DAddOnMessage);
        clearDownloadOffer(addOn);
        return finish(std::move(addOn));
    }

    // Google Keystone.
    if (rules.registeredGoogleKeystoneProductID) {
        values.keystoneProductID = rules.registeredGoogleKeystoneProductID(
            URL::fileURL(std::filesystem::path(item.path), true), bundleID, row.teamIdentifier,
            context.googleTicketStoreURLs ? *context.googleTicketStoreURLs
                                          : context.defaultGoogleTicketStoreURLs);
    }

    // Candidates and their release channels.
    for (const auto& entry : bundleEntries()) {
        const bool applies = rules.appliesToInstallation ? rules.appliesToInstallation(entry, row)
                                                         : defaultAppliesToInstallation(entry, row);
        if (applies) {
            values.candidates.push_back(entry);
        }
    }
    for (const auto& candidate : values.candidates) {
        if (candidate.updatePolicy && candidate.updatePolicy->releaseChannelsByVersion) {
            values.releaseChannelsByVersion = *candidate.updatePolicy->releaseChannelsByVersion;
            break;
        }
    }
    const ApplicationReleasePreference preference =
        storedApplicationReleasePreference(row, context.ruleEnvironment);
    values.prereleasesAllowed =
        includesPrereleases(includesBetaUpdates(context), preference) ||
        (preference == ApplicationReleasePreference::automatic &&
         isPrerelease(row.effectiveInstalledVersionMetadata().releaseChannel));
    if (!values.prereleasesAllowed && !values.releaseChannelsByVersion.empty()) {
        adjusted[bundleID] =
            stableChannelEntries(values.candidates, values.releaseChannelsByVersion);
    }

    // Resolution.
    if (rules.resolveCatalogUpdate) {
        values.resolution = rules.resolveCatalogUpdate(
            InstalledArtifact::fromItem(row), values.resolvedSource, bundleID, row.teamIdentifier,
            item.path, values.keystoneProductID, row.appcastURL, adjusted);
    } else {
        values.resolution.updateChannel = row.updateChannel;
        values.resolution.fallbackUpdateStatus = Status::unknown;
    }

    // Homebrew adoption evidence that the channel cut dropped still counts for the chosen entry.
    const auto remaining = entriesUnder(adjusted, bundleID);
    const std::size_t remainingCount = remaining ? remaining->size() : 0;
    if (!values.prereleasesAllowed && remainingCount < values.candidates.size() &&
        values.resolution.catalogEntry &&
        values.resolution.catalogEntry->provider != CatalogEntry::Provider::homebrewCask) {
        values.resolution.catalogEntry =
            rules.adjustEntryForHomebrewAdoption
                ? rules.adjustEntryForHomebrewAdoption(*values.resolution.catalogEntry,
                                                       values.candidates, false, true)
                : enrichedCatalogEntry(*values.resolution.catalogEntry, values.candidates, false,
                                       true, corroboratedArtifacts);
    }
    return outcome;
}

} // namespace catalog_evidence

AppInventoryItem applyCatalogEvidence(const CatalogEvidenceApplicationContext& context,
                                      const AppInventoryItem& item,
                                      const CatalogEntriesByKey& entriesByKey,
                                      const CatalogProviderFailureMessages& providerFailures) {
    auto prepared =
        catalog_evidence::prepareCandidates(context, item, entriesByKey, providerFailures);
    if (prepared.result) {
        return std::move(*prepared.result);
    }
    auto written = catalog_evidence::writeBackResolution(context, std::move(prepared.values));
    if (written.result) {
        return std::move(*written.result);
    }
    return catalog_evidence::applyClosingPolicies(context, std::move(written.values));
}

} // namespace veltrane
