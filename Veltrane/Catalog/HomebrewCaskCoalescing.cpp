#include "Veltrane/Catalog/HomebrewCaskCoalescing.h"

#include <algorithm>
#include <string>

#include "Veltrane/Catalog/CatalogEntryOffer.h"
#include "Veltrane/Catalog/CatalogEntryOverlay.h"
#include "Veltrane/Catalog/CatalogEntryRules.h"
#include "Veltrane/Catalog/CatalogVersionClaims.h"
#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Services/CompressedTar.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/ExpectedDigest.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using Provider = CatalogEntry::Provider;
using Channel = AppInventoryItem::UpdateChannel;

constexpr std::string_view betaCaskSuffix = "@beta";

bool isHomebrewCaskEntry(const CatalogEntry& entry) {
    return entry.provider == Provider::homebrewCask ||
           (entry.provider == Provider::hosted && entry.updateChannel == Channel::homebrewCask);
}

bool isPrereleaseChannel(AppReleaseChannel channel) {
    return channel == AppReleaseChannel::beta || channel == AppReleaseChannel::releaseCandidate;
}

bool isBetaCaskToken(const std::optional<std::string>& token) {
    return token && token->ends_with(betaCaskSuffix);
}

// An "@beta" cask with an https download keeps its place for users who take beta updates.
bool isOfferedBetaCask(const CatalogEntry& entry) {
    if (!isBetaCaskToken(entry.homebrewCaskToken) || !entry.updateDownloadURL) {
        return false;
    }
    const URL& url = *entry.updateDownloadURL;
    return text::lowercased(url.scheme().value_or("")) == "https" &&
           !text::trimmed(url.host().value_or("")).empty();
}

// The prerelease cask the installed copy already is: confirmed, with a cask version whose
// numeric version (else head) equals the installed version or build.
bool namesInstalledPrerelease(const CatalogEntry& entry, const InstalledArtifact& installed) {
    if (!entry.confirmsHomebrewCaskInstallation || !entry.homebrewCaskVersion ||
        entry.homebrewCaskVersion->empty()) {
        return false;
    }
    auto version = caskNumericVersion(*entry.homebrewCaskVersion);
    if (!version) {
        version = caskVersionHead(*entry.homebrewCaskVersion);
    }
    if (!version) {
        return false;
    }
    const std::string value = text::trimmed(*version);
    return versionTextsEqual(value, installed.installedVersion) ||
           (!installed.installedBuild.empty() &&
            versionTextsEqual(value, installed.installedBuild));
}

// Compares two optional version texts for `releasePrecedes`: 1 when `a` ranks first, -1 when
// `b` does, 0 when neither.
int rankOptionalVersions(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a && !b) {
        return 1;
    }
    if (!a && b) {
        return -1;
    }
    if (a && b) {
        switch (AppVersionComparator::compare(*a, *b)) {
        case ComparisonResult::orderedDescending:
            return 1;
        case ComparisonResult::orderedAscending:
            return -1;
        case ComparisonResult::orderedSame:
            break;
        }
    }
    return 0;
}

bool sameToken(const CatalogEntry& a, const CatalogEntry& b) {
    return a.homebrewCaskToken == b.homebrewCaskToken;
}

// The cask that describes the installation: confirmed and not offering a download first.
const CatalogEntry* referenceCask(const std::vector<const CatalogEntry*>& casks) {
    const auto find = [&](auto predicate) -> const CatalogEntry* {
        const auto found = std::find_if(casks.begin(), casks.end(), [&](const CatalogEntry* entry) {
            return predicate(*entry);
        });
        return found == casks.end() ? nullptr : *found;
    };
    const auto hasVersion = [](const CatalogEntry& e) { return e.homebrewCaskVersion.has_value(); };
    if (const auto* found = find([&](const CatalogEntry& e) {
            return e.confirmsHomebrewCaskInstallation && hasVersion(e) && !e.updateDownloadURL;
        })) {
        return found;
    }
    if (const auto* found = find([&](const CatalogEntry& e) {
            return e.confirmsHomebrewCaskInstallation && hasVersion(e);
        })) {
        return found;
    }
    if (const auto* found =
            find([&](const CatalogEntry& e) { return hasVersion(e) && !e.updateDownloadURL; })) {
        return found;
    }
    return find(hasVersion);
}

// Whether a prerelease download may be installed without the user's help: an "@beta" cask
// offering a secure archive or disk image pinned by a valid SHA-256.
bool offersVerifiableBetaDownload(const CatalogEntry& primary) {
    if (!isBetaCaskToken(primary.homebrewCaskToken) || !primary.updateDownloadURL ||
        !isSecureWebURL(*primary.updateDownloadURL)) {
        return false;
    }
    const URL& url = *primary.updateDownloadURL;
    const std::string extension = text::lowercased(url.pathExtension());
    const bool archive = extension == "dmg" || extension == "zip" || extension == "7z" ||
                         isCompressedTarArchive(url);
    return archive && normalizeSHA256Digest(primary.expectedUpdateSHA256).has_value();
}

// One pass instead of a sort: the first entry that no later one precedes is the head of a stable
// sort, and a pass stays well defined even where version texts do not order transitively.
const CatalogEntry* bestReleaseAmong(const std::vector<const CatalogEntry*>& entries) {
    const CatalogEntry* best = nullptr;
    for (const CatalogEntry* entry : entries) {
        const bool qualifies = entry->homebrewCaskOutdated || entry->updateDownloadURL ||
                               entry->homepageURL || entry->latestBuild;
        if (qualifies && (best == nullptr || releasePrecedes(*entry, *best))) {
            best = entry;
        }
    }
    return best;
}

const CatalogEntry* policySource(const std::vector<CatalogEntry>& entries) {
    const CatalogEntry* source = nullptr;
    for (const auto& entry : entries) {
        if (entry.updatePolicy && (source == nullptr || enrichmentRank(entry.provider) <
                                                            enrichmentRank(source->provider))) {
            source = &entry;
        }
    }
    return source;
}

} // namespace

bool isPrereleaseHomebrewCaskEntry(const CatalogEntry& entry) {
    if (!isHomebrewCaskEntry(entry)) {
        return false;
    }
    if (const auto metadata = offeredVersionMetadata(entry)) {
        switch (metadata->releaseChannel) {
        case AppReleaseChannel::beta:
        case AppReleaseChannel::releaseCandidate:
            return true;
        case AppReleaseChannel::stable:
        case AppReleaseChannel::phasedCohort:
            return false;
        case AppReleaseChannel::unknown:
            break;
        }
    }
    const auto& version = entry.latestVersion ? entry.latestVersion : entry.homebrewCaskVersion;
    std::optional<std::string> context;
    for (const auto& part : {entry.name, entry.homebrewCaskToken}) {
        if (part) {
            context = context ? *context + " " + *part : *part;
        }
    }
    return isPrereleaseChannel(
        inferReleaseChannel(version ? std::optional<std::string_view>(*version) : std::nullopt,
                            context ? std::optional<std::string_view>(*context) : std::nullopt,
                            std::nullopt, AppReleaseChannel::unknown));
}

std::vector<CatalogEntry> removingInapplicablePrereleaseCasks(std::vector<CatalogEntry> entries,
                                                              const InstalledArtifact& installed,
                                                              bool includesBetaUpdates) {
    std::vector<const CatalogEntry*> prereleases;
    for (const auto& entry : entries) {
        if (isPrereleaseHomebrewCaskEntry(entry)) {
            prereleases.push_back(&entry);
        }
    }
    if (prereleases.empty()) {
        return entries;
    }
    const AppReleaseChannel installedChannel =
        inferReleaseChannel(installed.installedVersion, std::nullopt, installed.installedBuild,
                            AppReleaseChannel::stable);
    if (isPrereleaseChannel(installedChannel)) {
        return entries;
    }
    if (std::any_of(prereleases.begin(), prereleases.end(), [&](const CatalogEntry* entry) {
            return namesInstalledPrerelease(*entry, installed);
        })) {
        return entries;
    }
    std::erase_if(entries, [&](const CatalogEntry& entry) {
        return isPrereleaseHomebrewCaskEntry(entry) &&
               !(includesBetaUpdates && isOfferedBetaCask(entry));
    });
    return entries;
}

int evidenceCompleteness(const CatalogEntry& entry) {
    return static_cast<int>(entry.updateDownloadURL.has_value()) +
           static_cast<int>(entry.expectedUpdateSHA256.has_value()) +
           static_cast<int>(entry.homepageURL.has_value()) +
           static_cast<int>(entry.latestBuild.has_value()) +
           static_cast<int>(entry.latestVersion.has_value());
}

bool releasePrecedes(const CatalogEntry& a, const CatalogEntry& b) {
    if (const int byVersion = rankOptionalVersions(a.latestVersion, b.latestVersion)) {
        return byVersion > 0;
    }
    if (const int byBuild = rankOptionalVersions(a.latestBuild, b.latestBuild)) {
        return byBuild > 0;
    }
    return evidenceCompleteness(a) > evidenceCompleteness(b);
}

std::optional<CatalogEntry> bestReleaseEntry(const std::vector<CatalogEntry>& entries) {
    std::vector<const CatalogEntry*> pointers;
    pointers.reserve(entries.size());
    for (const auto& entry : entries) {
        pointers.push_back(&entry);
    }
    const CatalogEntry* best = bestReleaseAmong(pointers);
    return best == nullptr ? std::nullopt : std::optional<CatalogEntry>(*best);
}

std::optional<CatalogEntry> coalescedHomebrewCaskEntry(const std::vector<CatalogEntry>& entries,
                                                       bool includesBetaUpdates) {
    std::vector<const CatalogEntry*> casks;
    for (const auto& entry : entries) {
        if (entry.provider == Provider::homebrewCask) {
            casks.push_back(&entry);
        }
    }
    if (casks.empty()) {
        return std::nullopt;
    }
    const CatalogEntry* best = bestReleaseAmong(casks);
    const CatalogEntry* reference = referenceCask(casks);
    const CatalogEntry& primary = best != nullptr        ? *best
                                  : reference != nullptr ? *reference
                                                         : *casks.front();

    const bool betaPath = includesBetaUpdates && isPrereleaseHomebrewCaskEntry(primary) &&
                          !(reference != nullptr && reference->confirmsHomebrewCaskInstallation &&
                            sameToken(*reference, primary));
    std::vector<const CatalogEntry*> group;
    bool assisted = false;
    if (betaPath) {
        std::copy_if(casks.begin(), casks.end(), std::back_inserter(group),
                     [&](const CatalogEntry* cask) { return sameToken(*cask, primary); });
        assisted = !offersVerifiableBetaDownload(primary);
    } else {
        group = casks;
    }
    const CatalogEntry* source = policySource(entries);

    CatalogEntry coalesced;
    coalesced.provider = Provider::homebrewCask;
    for (const auto* cask : casks) {
        coalesced.evidenceProviderIdentifiers.insert(cask->evidenceProviderIdentifiers.begin(),
                                                     cask->evidenceProviderIdentifiers.end());
    }
    if (source != nullptr) {
        coalesced.evidenceProviderIdentifiers.insert(source->evidenceProviderIdentifiers.begin(),
                                                     source->evidenceProviderIdentifiers.end());
    }
    coalesced.bundleIdentifier = primary.bundleIdentifier;
    coalesced.latestVersion = primary.latestVersion;
    coalesced.latestBuild = primary.latestBuild;
    coalesced.publicLatestVersion = primary.publicLatestVersion;
    coalesced.publicLatestBuild = primary.publicLatestBuild;
    coalesced.versionMetadata = primary.versionMetadata;
    coalesced.updateDownloadURL = primary.updateDownloadURL;
    coalesced.expectedUpdateSHA256 = primary.expectedUpdateSHA256;
    coalesced.updateArtifacts = primary.updateArtifacts;
    coalesced.artifactNotarizationStatus = primary.artifactNotarizationStatus;
    coalesced.isGitHubReleaseSource = primary.isGitHubReleaseSource;
    coalesced.releaseNotesURL = primary.releaseNotesURL;
    coalesced.releaseNotesSummary = primary.releaseNotesSummary;
    coalesced.homepageURL = primary.homepageURL;
    coalesced.expectedBundleIdentifier = primary.expectedBundleIdentifier;
    coalesced.expectedTeamIdentifier = primary.expectedTeamIdentifier;
    coalesced.catalogConfidence = primary.catalogConfidence;
    coalesced.minimumConfidence = primary.minimumConfidence;
    coalesced.requiresTeamIdentifierConfirmation = primary.requiresTeamIdentifierConfirmation;
    const auto fromReference = [&](auto member) {
        return reference != nullptr ? reference->*member : decltype(primary.*member){};
    };
    coalesced.name = firstPresent(primary.name, fromReference(&CatalogEntry::name));
    coalesced.versionDisplayPolicy = firstPresent(
        primary.versionDisplayPolicy, fromReference(&CatalogEntry::versionDisplayPolicy));
    coalesced.updateChannel = betaPath ? Channel::direct : primary.updateChannel;
    coalesced.requiresAssistedInstall = assisted || primary.requiresAssistedInstall;
    if (betaPath) {
        coalesced.homebrewCaskToken = primary.homebrewCaskToken;
    } else {
        coalesced.homebrewCaskToken = firstPresent(fromReference(&CatalogEntry::homebrewCaskToken),
                                                   primary.homebrewCaskToken);
        coalesced.homebrewCaskVersion = firstPresent(
            fromReference(&CatalogEntry::homebrewCaskVersion), primary.homebrewCaskVersion);
    }
    std::vector<std::string> paths;
    for (const auto* cask : group) {
        coalesced.homebrewCaskOutdated |= cask->homebrewCaskOutdated;
        coalesced.confirmsHomebrewCaskInstallation |= cask->confirmsHomebrewCaskInstallation;
        coalesced.hasLiveHomebrewCaskReceipt |= cask->hasLiveHomebrewCaskReceipt;
        paths.insert(paths.end(), cask->homebrewCaskApplicationArtifactPaths.begin(),
                     cask->homebrewCaskApplicationArtifactPaths.end());
    }
    coalesced.homebrewCaskApplicationArtifactPaths = sortedUniquePaths({&paths});
    for (const auto* cask : casks) {
        coalesced.homebrewCaskAutoUpdates |= cask->homebrewCaskAutoUpdates;
        coalesced.homebrewCaskHasApplicationArtifact |= cask->homebrewCaskHasApplicationArtifact;
        coalesced.suppressesAppcastChecks |= cask->suppressesAppcastChecks;
        if (!coalesced.homebrewAdoptionCandidate) {
            coalesced.homebrewAdoptionCandidate = cask->homebrewAdoptionCandidate;
        }
        if (!coalesced.homebrewTapTrustRequirement) {
            coalesced.homebrewTapTrustRequirement = cask->homebrewTapTrustRequirement;
        }
    }
    if (betaPath) {
        CatalogUpdatePolicy policy;
        policy.packageManagerCannotInstallAdvertisedVersion = true;
        coalesced.updatePolicy = policy;
    } else if (source != nullptr) {
        coalesced.updatePolicy = source->updatePolicy;
    }
    return makeCatalogEntry(std::move(coalesced));
}

} // namespace veltrane
