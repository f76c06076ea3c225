#include "Veltrane/Catalog/CatalogResolution.h"

#include <algorithm>

#include "Veltrane/Catalog/CatalogEntryOffer.h"
#include "Veltrane/Catalog/CatalogEntryOverlay.h"
#include "Veltrane/Catalog/CatalogVersionClaims.h"
#include "Veltrane/Catalog/HomebrewCaskCoalescing.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Services/BundlePaths.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/ExpectedDigest.h"
#include "Veltrane/Support/PathResolution.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Vendors/Adobe/AdobeRules.h"
#include "Veltrane/Vendors/Microsoft/MicrosoftRules.h"

namespace veltrane {

namespace {

using Channel = AppInventoryItem::UpdateChannel;
using Status = AppInventoryItem::UpdateStatus;
using Source = AppInventoryItem::Source;
using Provider = CatalogEntry::Provider;

constexpr std::string_view fileUtilsBundleIdentifier = "ag.zigz.FileUtils";
constexpr std::string_view iStatMenusBundleIdentifier = "com.bjango.istatmenus";
constexpr std::string_view iStatMenusCaskToken = "istat-menus";
constexpr std::string_view yuzuBundleIdentifier = "com.yuzu-emu.yuzu";
constexpr std::string_view dropboxBundleIdentifier = "com.getdropbox.dropbox";
constexpr std::string_view dropboxReleaseProvenance = "Dropbox published desktop releases";
constexpr std::string_view cascadeurBundleIdentifier = "com.nekki.cascadeur";
constexpr std::string_view cascadeurReleaseProvenance = "Cascadeur official Mac release";
constexpr std::string_view teamsBundleIdentifier = "com.microsoft.teams2";
constexpr std::string_view oneDriveBundleIdentifier = "com.microsoft.OneDrive";
constexpr std::string_view dockerBundleIdentifier = "com.docker.docker";
constexpr std::string_view dockerDownloadPathPattern =
    R"(^/mac/main/(arm64|amd64)/[0-9]+/Docker\.dmg$)";
constexpr std::string_view googleDriveShortcutPrefix = "com.google.drivefs.shortcuts.";
constexpr std::string_view betaCaskSuffix = "@beta";
constexpr int defaultHTTPSPort = 443;

// Homebrew-installed applications that count as qualifying casks without a confirmation.
bool isQualifyingCaskWithoutConfirmation(std::string_view lowercasedBundleIdentifier) {
    return lowercasedBundleIdentifier == "com.vivaldi.vivaldi";
}

const std::vector<CatalogEntry>& listOrEmpty(const CatalogEntriesByKey& entries,
                                             const std::string& key) {
    static const std::vector<CatalogEntry> empty;
    const auto found = entries.find(key);
    return found == entries.end() ? empty : found->second;
}

std::string resolvedFilePath(std::string_view path) {
    return resolvedPath(URL::fileURL(std::string(path), false));
}

bool isCaskProvider(const CatalogEntry& entry) {
    return entry.provider == Provider::homebrewCask;
}

bool isConfirmedCaskReceipt(const CatalogEntry& entry) {
    return entry.updateChannel == Channel::homebrewCask && entry.homebrewCaskToken &&
           entry.confirmsHomebrewCaskInstallation;
}

// Drops in place the entries `keep` refuses; entries are large, so owned lists are never copied
// to be filtered.
template <typename Predicate>
void keepOnly(std::vector<CatalogEntry>& entries, Predicate keep) {
    std::erase_if(entries, [&](const CatalogEntry& entry) { return !keep(entry); });
}

template <typename Predicate>
std::vector<CatalogEntry> filtered(const std::vector<CatalogEntry>& entries, Predicate keep) {
    std::vector<CatalogEntry> result;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(result), keep);
    return result;
}

// The GitHub URLs of an entry that must name the copy's repository.
std::vector<std::optional<URL>> gitHubCheckedURLs(const CatalogEntry& entry) {
    std::vector<std::optional<URL>> urls;
    for (const auto& artifact : entry.updateArtifacts) {
        urls.push_back(artifact.downloadURL);
    }
    urls.push_back(entry.updateDownloadURL);
    if (entry.isGitHubReleaseSource) {
        urls.push_back(entry.releaseNotesURL);
        urls.push_back(entry.homepageURL);
    }
    return urls;
}

bool namesOnlyRepository(const CatalogEntry& entry, const std::string& repository) {
    const auto urls = gitHubCheckedURLs(entry);
    return std::all_of(urls.begin(), urls.end(), [&](const std::optional<URL>& url) {
        const auto named = gitHubRepositoryOfURL(url);
        return !named || *named == repository;
    });
}

bool caskPathsAdmitCopy(const CatalogEntry& entry, const std::string& resolvedCopyPath) {
    if (entry.homebrewCaskApplicationArtifactPaths.empty()) {
        return true;
    }
    return std::any_of(
        entry.homebrewCaskApplicationArtifactPaths.begin(),
        entry.homebrewCaskApplicationArtifactPaths.end(),
        [&](const std::string& path) { return resolvedFilePath(path) == resolvedCopyPath; });
}

bool isDropboxAnchor(const CatalogEntry& entry, const std::string& dropboxTeamIdentifier) {
    return !dropboxTeamIdentifier.empty() && entry.provider == Provider::hosted &&
           entry.evidenceProviderIdentifiers.contains(std::string(dropboxReleaseProvenance)) &&
           entry.expectedBundleIdentifier == std::optional<std::string>(dropboxBundleIdentifier) &&
           entry.expectedTeamIdentifier == std::optional<std::string>(dropboxTeamIdentifier);
}

// Whether an entry is Docker Desktop's notarized publisher download pinned by digest.
bool isReviewedDockerDownload(const CatalogEntry& entry,
                              const CatalogResolutionPublisherConfiguration& publishers) {
    if (publishers.dockerTeamIdentifier.empty() || publishers.dockerDownloadHost.empty()) {
        return false;
    }
    if (entry.provider != Provider::hosted || entry.updateChannel != Channel::direct) {
        return false;
    }
    if (entry.expectedBundleIdentifier != std::optional<std::string>(dockerBundleIdentifier) ||
        entry.expectedTeamIdentifier !=
            std::optional<std::string>(publishers.dockerTeamIdentifier)) {
        return false;
    }
    if (entry.artifactNotarizationStatus !=
            AppInventoryItem::ArtifactNotarizationStatus::notarized ||
        !entry.expectedUpdateSHA256 || !normalizeSHA256Digest(*entry.expectedUpdateSHA256)) {
        return false;
    }
    if (!entry.updateDownloadURL || !isSecureWebURL(*entry.updateDownloadURL)) {
        return false;
    }
    const URL& url = *entry.updateDownloadURL;
    if (text::lowercased(url.host().value_or("")) != publishers.dockerDownloadHost) {
        return false;
    }
    if (url.user() || url.password() || url.query() || url.fragment()) {
        return false;
    }
    if (url.port() && *url.port() != defaultHTTPSPort) {
        return false;
    }
    static const Regex pathPattern(dockerDownloadPathPattern);
    return pathPattern.matches(url.path());
}

} // namespace

std::string perCopyCatalogEntryKey(std::string_view bundleIdentifier,
                                   std::string_view installedPath) {
    return bundleInstallationKey(bundleIdentifier, installedPath);
}

std::optional<std::string> gitHubRepositoryOfURL(const std::optional<URL>& url) {
    if (!url || text::lowercased(url->scheme().value_or("")) != "https") {
        return std::nullopt;
    }
    const std::string host = text::lowercased(url->host().value_or(""));
    std::vector<std::string> components;
    const std::string path = url->path();
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    std::size_t offset = 0;
    if (host == "api.github.com") {
        if (components.empty() || components.front() != "repos") {
            return std::nullopt;
        }
        offset = 1;
    } else if (host != "github.com" && host != "www.github.com" &&
               host != "raw.githubusercontent.com") {
        return std::nullopt;
    }
    if (components.size() < offset + 2) {
        return std::nullopt;
    }
    return text::lowercased(components[offset] + "/" + components[offset + 1]);
}

const std::set<std::string, std::less<>>& helperApplicationBundleIdentifiers() {
    static const std::set<std::string, std::less<>> identifiers = {
        "com.anthropic.claude-code-url-handler",
        "com.logi.optionsplus.driverhost",
        "com.logi.pluginservice",
        "com.logitech.manager.uninstaller",
        "com.nousresearch.hermes.setup",
        "com.samsung.uninstall",
        "com.synology.c2identityagent.notify",
        "com.synology.c2identityagent.uninstaller",
        "org.python.idle",
    };
    return identifiers;
}

bool isHelperApplication(std::string_view bundleIdentifier) {
    const std::string lowered = text::lowercased(bundleIdentifier);
    return helperApplicationBundleIdentifiers().contains(lowered) ||
           lowered.starts_with(crossOverHelperPrefix);
}

std::optional<std::string>
reviewedHomebrewCaskToken(const CatalogEntry& entry, std::string_view bundleIdentifier,
                          const std::optional<std::string>& teamIdentifier) {
    const auto token = trimmedNonBlank(entry.homebrewCaskToken);
    if (!token) {
        return std::nullopt;
    }
    if (entry.confirmsHomebrewCaskInstallation) {
        return text::lowercased(*token);
    }
    const bool reviewedProvider =
        entry.provider == Provider::curated || entry.provider == Provider::hosted;
    const bool identityNamed =
        entry.expectedBundleIdentifier &&
        text::equalsIgnoringCase(*entry.expectedBundleIdentifier, bundleIdentifier) &&
        entry.catalogConfidence && entry.minimumConfidence && entry.expectedTeamIdentifier &&
        text::equalsIgnoringCase(*entry.expectedTeamIdentifier, teamIdentifier.value_or(""));
    if (reviewedProvider && identityNamed) {
        return text::lowercased(*token);
    }
    return std::nullopt;
}

std::vector<CatalogEntry>
applyPublisherReleaseSources(const std::vector<CatalogEntry>& entries,
                             std::string_view bundleIdentifier,
                             const CatalogResolutionPublisherConfiguration& publishers,
                             const std::function<bool(const CatalogEntry&)>& isHostedTeamsRelease) {
    if (bundleIdentifier == cascadeurBundleIdentifier) {
        return filtered(entries, [](const CatalogEntry& entry) {
            return entry.evidenceProviderIdentifiers.contains(
                std::string(cascadeurReleaseProvenance));
        });
    }
    if (text::lowercased(bundleIdentifier) == dropboxBundleIdentifier) {
        const auto anchor =
            std::find_if(entries.begin(), entries.end(), [&](const CatalogEntry& entry) {
                return isDropboxAnchor(entry, publishers.dropboxTeamIdentifier);
            });
        if (anchor == entries.end()) {
            return entries;
        }
        return filtered(entries, [&](const CatalogEntry& entry) {
            if (isCaskProvider(entry)) {
                return entry.latestVersion == anchor->latestVersion &&
                       (!entry.latestBuild || entry.latestBuild == anchor->latestBuild);
            }
            return isDropboxAnchor(entry, publishers.dropboxTeamIdentifier);
        });
    }
    if (text::equalsIgnoringCase(bundleIdentifier, teamsBundleIdentifier)) {
        const bool hasHostedRelease =
            isHostedTeamsRelease &&
            std::any_of(entries.begin(), entries.end(), isHostedTeamsRelease);
        if (!hasHostedRelease) {
            return entries;
        }
        return filtered(entries, [](const CatalogEntry& entry) {
            return !(isCaskProvider(entry) && !entry.confirmsHomebrewCaskInstallation);
        });
    }
    return entries;
}

// ---- CatalogResolver ----

std::vector<CatalogEntry>
CatalogResolver::applicableCatalogEntries(const std::string& bundleIdentifier,
                                          const std::optional<std::string>& teamIdentifier,
                                          const CatalogEntriesByKey& entries) const {
    auto kept = filtered(listOrEmpty(entries, bundleIdentifier), [&](const CatalogEntry& e) {
        return rules.entryAcceptsInstalledIdentity(e, bundleIdentifier, teamIdentifier);
    });
    std::set<std::string> vouched;
    for (const auto& entry : kept) {
        if (auto token = reviewedHomebrewCaskToken(entry, bundleIdentifier, teamIdentifier)) {
            vouched.insert(std::move(*token));
        }
    }
    keepOnly(kept, [&](const CatalogEntry& entry) {
        if (!entry.requiresHomebrewCaskInstallationConfirmation) {
            return true;
        }
        const auto token = trimmedNonBlank(entry.homebrewCaskToken);
        return isCaskProvider(entry) && token && vouched.contains(text::lowercased(*token));
    });
    return kept;
}

std::vector<CatalogEntry> CatalogResolver::eligibleCatalogEntries(
    const InstalledArtifact& artifact, Source source, const std::string& bundleIdentifier,
    const std::optional<std::string>& teamIdentifier,
    const std::optional<std::string>& googleProductIdentifier, const std::optional<URL>& appcastURL,
    const CatalogEntriesByKey& entries) const {
    if (isHelperApplication(bundleIdentifier)) {
        return {};
    }
    std::vector<CatalogEntry> list =
        applicableCatalogEntries(bundleIdentifier, teamIdentifier, entries);
    switch (source) {
    case Source::testFlight:
    case Source::system:
        return {};
    case Source::appStore: {
        auto entry = rules.appStoreCatalogEntry(list);
        if (!entry) {
            return {};
        }
        return {std::move(*entry)};
    }
    case Source::direct:
    case Source::homebrew:
        break;
    }
    keepOnly(list, [](const CatalogEntry& entry) {
        if (entry.provider == Provider::appStore ||
            entry.provider == Provider::appStoreAvailableUpdate) {
            return false;
        }
        const bool reviewed =
            entry.provider == Provider::curated || entry.provider == Provider::hosted;
        return !(reviewed && entry.updateChannel == Channel::appStore);
    });
    if (text::equalsIgnoringCase(bundleIdentifier, oneDriveBundleIdentifier) &&
        !(oneDriveProductionFeedEligibility && oneDriveProductionFeedEligibility())) {
        list.clear();
    }
    if (appcastURL && std::none_of(list.begin(), list.end(), isConfirmedCaskReceipt)) {
        keepOnly(list, [](const CatalogEntry& entry) {
            return !(isCaskProvider(entry) && !entry.homebrewCaskAutoUpdates);
        });
    }
    const bool betaUpdates = includesBetaUpdates && includesBetaUpdates();
    list = removingInapplicablePrereleaseCasks(std::move(list), artifact, betaUpdates);
    list = rules.microsoftAutoUpdateHomebrewEntries(list, bundleIdentifier);

    const std::optional<CatalogEntry> coalesced =
        rules.coalescedHomebrewCaskEntry(list, betaUpdates);
    std::erase_if(list, isCaskProvider);
    if (coalesced) {
        list.push_back(*coalesced);
    }

    if (coalesced && coalesced->updateChannel == Channel::direct && coalesced->updatePolicy &&
        coalesced->updatePolicy->packageManagerCannotInstallAdvertisedVersion &&
        coalesced->homebrewCaskToken && coalesced->homebrewCaskToken->ends_with(betaCaskSuffix) &&
        coalesced->latestVersion) {
        const std::string& betaToken = *coalesced->homebrewCaskToken;
        const std::string baseToken = betaToken.substr(0, betaToken.size() - betaCaskSuffix.size());
        const std::string& betaVersion = *coalesced->latestVersion;
        keepOnly(list, [&](const CatalogEntry& entry) {
            if (entry.homebrewCaskToken != std::optional<std::string>(baseToken)) {
                return true;
            }
            const auto metadata = offeredVersionMetadata(entry);
            if (!metadata || metadata->releaseChannel != AppReleaseChannel::stable) {
                return true;
            }
            const bool older = entry.latestVersion &&
                               AppVersionComparator::compare(*entry.latestVersion, betaVersion) ==
                                   ComparisonResult::orderedAscending;
            return !older;
        });
    }
    if (googleProductIdentifier) {
        keepOnly(list, [](const CatalogEntry& entry) {
            return !(isCaskProvider(entry) && !entry.confirmsHomebrewCaskInstallation);
        });
    }
    return list;
}

Channel CatalogResolver::catalogUpdateChannel(
    Source source, std::string_view bundleIdentifier, std::string_view installedPath,
    const std::optional<std::string>& googleProductIdentifier, const std::optional<URL>& appcastURL,
    const std::optional<CatalogEntry>& entry) const {
    if (source == Source::appStore) {
        return Channel::appStore;
    }
    if (source == Source::system) {
        return Channel::system;
    }
    const std::string lowered = text::lowercased(bundleIdentifier);
    if (adobeAcrobatProductFamily(lowered)) {
        return Channel::adobeRemoteUpdateManager;
    }
    if (entry && isConfirmedCaskReceipt(*entry)) {
        return Channel::homebrewCask;
    }
    if (microsoftAutoUpdateApplicationTable().contains(lowered)) {
        return Channel::microsoftAutoUpdate;
    }
    if (googleProductIdentifier) {
        return Channel::googleSoftwareUpdate;
    }
    if (rules.adobeSAPCode(bundleIdentifier, installedPath)) {
        return Channel::adobeRemoteUpdateManager;
    }
    if (microsoftEdgeReleaseChannel(lowered)) {
        return Channel::microsoftEdgeUpdater;
    }
    if (lowered == dockerBundleIdentifier) {
        return entry && isReviewedDockerDownload(*entry, publishers) ? Channel::direct
                                                                     : Channel::dockerDesktop;
    }
    if (entry && entry->updateChannel == Channel::homebrewCask &&
        CatalogUpdatePolicy::effectivePolicy(bundleIdentifier, entry->updatePolicy)
            .requiresPackageManagerOwnership) {
        return Channel::direct;
    }
    if (entry && entry->updateChannel != Channel::unknown) {
        return entry->updateChannel;
    }
    if (appcastURL) {
        return Channel::sparkle;
    }
    if (source == Source::homebrew) {
        return installedPath.starts_with(identity_key::homebrewFormulaPathPrefix)
                   ? Channel::homebrewFormula
                   : Channel::unknown;
    }
    return source == Source::direct ? Channel::direct : Channel::unknown;
}

Status CatalogResolver::catalogUpdateStatus(Channel channel, std::string_view bundleIdentifier,
                                            std::string_view installedVersion,
                                            std::string_view installedBuild,
                                            const std::optional<CatalogEntry>& entry) const {
    const std::string lowered = text::lowercased(bundleIdentifier);
    if (lowered.starts_with(googleDriveShortcutPrefix)) {
        return Status::current;
    }
    if (entry) {
        const auto metadata = offeredVersionMetadata(*entry);
        if (metadata && !metadata->isActionable) {
            return entry->latestVersion || entry->latestBuild ? Status::current : Status::unknown;
        }
    }
    const CatalogUpdatePolicy policy = CatalogUpdatePolicy::effectivePolicy(
        bundleIdentifier, entry ? entry->updatePolicy : std::nullopt);
    const auto vendorStatus = [&](Channel forChannel) {
        return rules.vendorRuleUpdateStatus(forChannel, bundleIdentifier, installedVersion,
                                            installedBuild, entry);
    };
    if (channel != Channel::appStore) {
        using Management = CatalogUpdatePolicy::Management;
        if (policy.management == Management::metadataOnly && policy.discontinuation) {
            return Status::discontinued;
        }
        if (policy.management == Management::vendorManaged) {
            const Status vendor = vendorStatus(channel);
            if (channel == Channel::homebrewCask && entry &&
                entry->confirmsHomebrewCaskInstallation) {
                return vendor;
            }
            if (!entry || entry->provider == Provider::appStore ||
                entry->provider == Provider::appStoreAvailableUpdate) {
                return Status::selfManaged;
            }
            if (isCaskProvider(*entry) && !entry->confirmsHomebrewCaskInstallation &&
                !entry->homebrewCaskAutoUpdates && !isQualifyingCaskWithoutConfirmation(lowered)) {
                return Status::selfManaged;
            }
            if (vendor == Status::updateAvailable) {
                return Status::updateAvailable;
            }
            if (vendor == Status::current && !(policy.requiresPackageManagerOwnership &&
                                               !entry->confirmsHomebrewCaskInstallation)) {
                return Status::current;
            }
            return Status::selfManaged;
        }
    }
    if (isHelperApplication(bundleIdentifier)) {
        return Status::unsupported;
    }
    switch (channel) {
    case Channel::appStore: {
        if (entry && entry->provider == Provider::appStoreAvailableUpdate &&
            !rules.catalogEntryTrailsInstalledCopy(installedVersion, installedBuild, entry)) {
            const Status vendor = vendorStatus(Channel::appStore);
            return vendor == Status::unknown || vendor == Status::current ? Status::updateAvailable
                                                                          : vendor;
        }
        return Status::appStoreManaged;
    }
    case Channel::microsoftAutoUpdate:
    case Channel::microsoftTeams:
    case Channel::googleSoftwareUpdate:
    case Channel::adobeRemoteUpdateManager:
    case Channel::microsoftEdgeUpdater:
    case Channel::dockerDesktop:
    case Channel::tauri:
    case Channel::electron:
    case Channel::mozilla:
    case Channel::sparkle: {
        const Status vendor = vendorStatus(channel);
        return vendor == Status::unknown ? Status::selfManaged : vendor;
    }
    case Channel::homebrewCask:
    case Channel::homebrewFormula:
    case Channel::trackedSource:
    case Channel::direct:
        return vendorStatus(channel);
    case Channel::npm:
    case Channel::composer:
    case Channel::cargo:
    case Channel::go:
    case Channel::python:
    case Channel::unknown:
        return Status::unknown;
    case Channel::system:
        return Status::systemManaged;
    }
    return Status::unknown;
}

bool CatalogResolver::establishesHomebrewOwnership(
    const std::vector<CatalogEvidenceCandidate>& candidates, const UpdateDecision& decision) const {
    const auto& selected = decision.selectedEvidence;
    if (!selected || selected->claim != UpdateEvidence::Claim::updateAvailable) {
        return false;
    }
    for (const auto& candidate : candidates) {
        const UpdateEvidence& evidence = candidate.evidence;
        if (rules.isGoogleChromeCatalogEntry(candidate.catalogEntry) &&
            evidence.claim == UpdateEvidence::Claim::updateAvailable &&
            versionClaimsMatch({evidence.latestVersion, evidence.versionEvidence.marketingVersion,
                                evidence.versionEvidence.packageVersion},
                               {evidence.latestBuild, evidence.versionEvidence.applicationBuild},
                               *selected)) {
            return false;
        }
    }
    std::set<std::string> confirmedTokens;
    for (const auto& candidate : candidates) {
        const CatalogEntry& entry = candidate.catalogEntry;
        if (isCaskProvider(entry) && entry.confirmsHomebrewCaskInstallation &&
            candidate.evidence.sourceOwnership == UpdateEvidence::SourceOwnership::confirmed) {
            if (const auto token = trimmedNonBlank(entry.homebrewCaskToken)) {
                confirmedTokens.insert(text::lowercased(*token));
            }
        }
    }
    return std::any_of(candidates.begin(), candidates.end(), [&](const auto& candidate) {
        return rules.candidateVouchesForHomebrewClaim(candidate, *selected, confirmedTokens);
    });
}

CatalogUpdateResolution CatalogResolver::resolveCatalogUpdate(
    const InstalledArtifact& artifact, Source source, const std::string& bundleIdentifier,
    const std::optional<std::string>& teamIdentifier, const std::string& installedPath,
    const std::optional<std::string>& googleProductIdentifier, const std::optional<URL>& appcastURL,
    const CatalogEntriesByKey& inputEntries) const {
    const std::string perCopyKey = perCopyCatalogEntryKey(bundleIdentifier, installedPath);

    // Every step reads only the lists under the bundle identifier and the per-copy key. Only those
    // two are copied, so one copy never pays for the scan's whole catalog.
    CatalogEntriesByKey copyEntries;
    for (const std::string* key : {&bundleIdentifier, &perCopyKey}) {
        if (const auto found = inputEntries.find(*key); found != inputEntries.end()) {
            copyEntries.emplace(found->first, found->second);
        }
    }

    // Steps 1-7: per-copy and publisher pre-filters.
    CatalogEntriesByKey entries = rules.dropboxEntriesForCopy(bundleIdentifier, installedPath,
                                                              source, std::move(copyEntries));
    if (text::equalsIgnoringCase(bundleIdentifier, fileUtilsBundleIdentifier)) {
        entries[bundleIdentifier] = source == Source::appStore
                                        ? filtered(listOrEmpty(entries, bundleIdentifier),
                                                   [](const CatalogEntry& e) {
                                                       return e.updateChannel == Channel::appStore;
                                                   })
                                        : std::vector<CatalogEntry>{};
    }
    entries = rules.synologyDriveEntriesForCopy(bundleIdentifier, installedPath, source,
                                                std::move(entries));
    entries = rules.pythonLauncherEntriesForCopy(bundleIdentifier, installedPath, source,
                                                 std::move(entries));
    entries =
        rules.mozillaEntriesForCopy(bundleIdentifier, installedPath, source, std::move(entries));
    entries =
        rules.torBrowserEntriesForCopy(bundleIdentifier, installedPath, source, std::move(entries));
    if (const auto* publisher = findPublisherRules(publisherModules, bundleIdentifier);
        publisher != nullptr && publisher->resolvesFromPerCopyEntries(bundleIdentifier, source)) {
        if (const auto perCopy = entries.find(perCopyKey); perCopy != entries.end()) {
            entries[bundleIdentifier] = perCopy->second;
        }
    }
    entries =
        rules.blackmagicEntriesForCopy(bundleIdentifier, installedPath, source, std::move(entries));
    entries =
        rules.obsidianEntriesForCopy(bundleIdentifier, installedPath, source, std::move(entries));

    // Step 8: entries naming another GitHub repository than the copy's feed do not speak for it.
    if (const auto repository = gitHubRepositoryOfURL(appcastURL)) {
        if (const auto list = entries.find(bundleIdentifier); list != entries.end()) {
            keepOnly(list->second, [&](const CatalogEntry& entry) {
                return namesOnlyRepository(entry, *repository);
            });
        }
    }

    // Step 9: a cask that installs its application elsewhere describes another copy.
    const std::string resolvedCopyPath = resolvedFilePath(installedPath);
    const bool isOfficeApplication = isMicrosoftOfficeBundleIdentifier(bundleIdentifier);
    if (const auto list = entries.find(bundleIdentifier); list != entries.end()) {
        keepOnly(list->second, [&](const CatalogEntry& entry) {
            const bool pathChecked =
                isCaskProvider(entry) &&
                (entry.homebrewCaskHasApplicationArtifact || isOfficeApplication);
            return !pathChecked || caskPathsAdmitCopy(entry, resolvedCopyPath);
        });
    }

    // Step 10: iStat Menus per-copy merge.
    if (bundleIdentifier == iStatMenusBundleIdentifier &&
        !publishers.iStatMenusTeamIdentifier.empty() &&
        teamIdentifier == std::optional<std::string>(publishers.iStatMenusTeamIdentifier) &&
        source != Source::appStore && source != Source::system) {
        const auto& perCopy = listOrEmpty(entries, perCopyKey);
        if (!perCopy.empty()) {
            const CatalogEntry& first = perCopy.front();
            const auto& itemList = listOrEmpty(entries, bundleIdentifier);
            const auto cask =
                std::find_if(itemList.begin(), itemList.end(), [&](const CatalogEntry& e) {
                    return isCaskProvider(e) &&
                           e.homebrewCaskToken == std::optional<std::string>(iStatMenusCaskToken) &&
                           e.confirmsHomebrewCaskInstallation && e.hasLiveHomebrewCaskReceipt &&
                           std::any_of(e.homebrewCaskApplicationArtifactPaths.begin(),
                                       e.homebrewCaskApplicationArtifactPaths.end(),
                                       [&](const std::string& path) {
                                           return resolvedFilePath(path) == resolvedCopyPath;
                                       });
                });
            CatalogEntry merged = !first.latestVersion || cask == itemList.end()
                                      ? first
                                      : overlaying(*cask, first, Channel::homebrewCask, false);
            merged.evidenceProviderIdentifiers = first.evidenceProviderIdentifiers;
            entries[bundleIdentifier] = {std::move(merged)};
        }
    }

    // Step 11: only a reviewed installation of the emulator's reviewed release keeps its entries.
    if (bundleIdentifier == yuzuBundleIdentifier) {
        const auto& itemList = listOrEmpty(entries, bundleIdentifier);
        const std::function<std::optional<std::string>(const URL&)> fingerprint =
            installedCodeFingerprintEvaluator ? installedCodeFingerprintEvaluator : [](const URL&) {
                return std::optional<std::string>{};
            };
        if (!rules.isReviewedEdenInstallation(URL::fileURL(installedPath, true), itemList,
                                              fingerprint)) {
            entries[bundleIdentifier] = {};
        }
    }

    const std::size_t inputCount = listOrEmpty(entries, bundleIdentifier).size();

    // Steps 12-14: eligibility, publisher release sources and one candidate per entry.
    const std::vector<CatalogEntry> eligible =
        eligibleCatalogEntries(artifact, source, bundleIdentifier, teamIdentifier,
                               googleProductIdentifier, appcastURL, entries);
    const std::vector<CatalogEntry> accepted = applyPublisherReleaseSources(
        eligible, bundleIdentifier, publishers, rules.isHostedTeamsReleaseEntry);
    std::vector<CatalogEvidenceCandidate> candidates;
    candidates.reserve(accepted.size());
    for (const CatalogEntry& entry : accepted) {
        const Channel channel = catalogUpdateChannel(source, bundleIdentifier, installedPath,
                                                     googleProductIdentifier, appcastURL, entry);
        const Status status = catalogUpdateStatus(
            channel, bundleIdentifier, artifact.installedVersion, artifact.installedBuild, entry);
        UpdateEvidence evidence = rules.updateEvidence(entry, artifact, channel, status);
        candidates.push_back({entry, channel, status, std::move(evidence)});
    }

    // Step 15: the shared decision.
    std::vector<UpdateEvidence> evidence;
    evidence.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        evidence.push_back(candidate.evidence);
    }
    const UpdateDecision decision = UpdateEvidence::group(artifact, evidence);

    // Steps 16-18: Homebrew ownership, selected candidate and the package-manager limit.
    const auto confirmsCask = [](const CatalogEntry& entry) {
        return isCaskProvider(entry) && entry.confirmsHomebrewCaskInstallation;
    };
    const bool homebrewOwned =
        (isOfficeApplication && std::any_of(accepted.begin(), accepted.end(), confirmsCask)) ||
        establishesHomebrewOwnership(candidates, decision);
    const auto& selectedEvidence = decision.selectedEvidence;
    const CatalogEvidenceCandidate* selected = nullptr;
    if (selectedEvidence) {
        const auto found = std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) {
            return c.evidence == *selectedEvidence;
        });
        if (found != candidates.end()) {
            selected = &*found;
        }
    }
    const bool limitsPackageManager =
        selectedEvidence && selectedEvidence->claim == UpdateEvidence::Claim::updateAvailable &&
        !(selected && isCaskProvider(selected->catalogEntry)) && !homebrewOwned &&
        std::any_of(candidates.begin(), candidates.end(),
                    [&](const auto& c) { return confirmsCask(c.catalogEntry); });

    // Steps 19-21: presented entry, channel and fallback status.
    std::optional<CatalogEntry> presented;
    if (selected) {
        const bool isDropbox = text::lowercased(bundleIdentifier) == dropboxBundleIdentifier;
        presented =
            enrichedCatalogEntry(selected->catalogEntry, isDropbox ? eligible : accepted,
                                 homebrewOwned, limitsPackageManager, rules.corroboratedArtifacts);
    }
    Channel channel;
    if (homebrewOwned) {
        channel = Channel::homebrewCask;
    } else if (selectedEvidence && selectedEvidence->proposedUpdateChannel) {
        channel = *selectedEvidence->proposedUpdateChannel;
    } else {
        channel = catalogUpdateChannel(source, bundleIdentifier, installedPath,
                                       googleProductIdentifier, appcastURL, presented);
    }
    const Status fallbackStatus = catalogUpdateStatus(
        channel, bundleIdentifier, artifact.installedVersion, artifact.installedBuild, presented);

    // Step 22: one decision line.
    if (debugEventRecorder) {
        const std::size_t filteredCount =
            inputCount > eligible.size() ? inputCount - eligible.size() : 0;
        std::vector<std::string> rejected;
        for (const auto& item : evidence) {
            if (!selectedEvidence || item != *selectedEvidence) {
                rejected.push_back(decisionLogKey(item));
            }
        }
        std::string rejectedText = "none";
        if (!rejected.empty()) {
            rejectedText.clear();
            for (std::size_t index = 0; index < rejected.size(); ++index) {
                rejectedText += index == 0 ? "" : "|";
                rejectedText += rejected[index];
            }
        }
        const auto orNone = [](const std::optional<std::string>& value) {
            return value ? *value : std::string("none");
        };
        std::string message = "Decision resolved; bundleIdentifier=" + bundleIdentifier;
        const auto add = [&](std::string_view key, std::string_view value) {
            message += "; ";
            message += key;
            message += '=';
            message += value;
        };
        add("installedVersion", artifact.installedVersion);
        add("installedBuild", artifact.installedBuild);
        add("inputEntries", std::to_string(inputCount));
        add("acceptedEvidence", std::to_string(candidates.size()));
        add("filteredEntries", std::to_string(filteredCount));
        add("selectedSource", selectedEvidence ? selectedEvidence->sourceID : "none");
        add("selectedClaim", selectedEvidence ? caseName(selectedEvidence->claim) : "none");
        add("selectedAuthority", selectedEvidence ? caseName(selectedEvidence->authority) : "none");
        add("selectedReason",
            selectedEvidence ? toRawValue(selectedEvidence->reasonCode) : std::string_view("none"));
        add("selectedLatestVersion",
            selectedEvidence ? orNone(selectedEvidence->latestVersion) : "none");
        add("selectedLatestBuild",
            selectedEvidence ? orNone(selectedEvidence->latestBuild) : "none");
        add("conflict", decision.hasConflictingClaims ? "true" : "false");
        add("rejected", rejectedText);
        message += '.';
        const bool warns = decision.hasConflictingClaims ||
                           (selectedEvidence && selectedEvidence->errorDescription);
        debugEventRecorder(warns ? VeltraneDebugLogLevel::warning : VeltraneDebugLogLevel::info,
                           "detection-decision", message);
    }

    return CatalogUpdateResolution{
        .catalogEntry = std::move(presented),
        .updateChannel = channel,
        .updateDecision = decision,
        .fallbackUpdateStatus = fallbackStatus,
    };
}

} // namespace veltrane
