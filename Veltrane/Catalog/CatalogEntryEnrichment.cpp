#include "Veltrane/Catalog/CatalogEntryEnrichment.h"

#include <algorithm>
#include <string>

#include "Veltrane/Catalog/CatalogEntryOverlay.h"
#include "Veltrane/Catalog/CatalogEntryRules.h"
#include "Veltrane/Catalog/ReviewedGitHubReleaseAsset.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Support/ExpectedDigest.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using Provider = CatalogEntry::Provider;

constexpr std::string_view qualifiedCaskTokenPrefix = "homebrew/cask/";

std::optional<CatalogEntry> copyOf(const CatalogEntry* entry) {
    return entry == nullptr ? std::nullopt : std::optional<CatalogEntry>(*entry);
}

// The release asset of a zip download URL (extension compared ignoring case).
std::optional<ReviewedGitHubReleaseAsset> zipReleaseAsset(const std::optional<URL>& url) {
    if (!url || text::lowercased(url->pathExtension()) != "zip") {
        return std::nullopt;
    }
    return ReviewedGitHubReleaseAsset::fromURL(*url);
}

bool corroborates(const CatalogEntry& candidate, const CatalogEntry& entry,
                  const std::string& releaseIdentity, const ReviewedGitHubReleaseAsset& asset) {
    if (candidate.provider != Provider::hosted || !candidate.isGitHubReleaseSource ||
        candidate.requiresAssistedInstall ||
        candidate.artifactNotarizationStatus !=
            AppInventoryItem::ArtifactNotarizationStatus::notarized) {
        return false;
    }
    if (!normalizeSHA256Digest(candidate.expectedUpdateSHA256) ||
        !candidate.expectedBundleIdentifier ||
        !text::equalsIgnoringCase(*candidate.expectedBundleIdentifier, entry.bundleIdentifier) ||
        !trimmedNonBlank(candidate.expectedTeamIdentifier)) {
        return false;
    }
    if (ReviewedGitHubReleaseAsset::releaseVersionIdentityFromTag(candidate.latestVersion) !=
        releaseIdentity) {
        return false;
    }
    const auto candidateAsset = zipReleaseAsset(candidate.updateDownloadURL);
    if (!candidateAsset || candidateAsset->usesLatestAlias ||
        candidateAsset->releaseVersionIdentity != releaseIdentity ||
        candidateAsset->repository != asset.repository || candidateAsset->name != asset.name) {
        return false;
    }
    return !(entry.latestBuild && candidate.latestBuild) ||
           versionTextsEqual(*entry.latestBuild, *candidate.latestBuild);
}

// The sparkle policy pinned for `bundleIdentifier` by the best-ranked entry that carries one.
std::optional<CatalogSparkleStableChannelPolicy>
pinnedSparklePolicy(const std::vector<CatalogEntry>& entries, const std::string& bundleIdentifier) {
    std::vector<const CatalogEntry*> ranked;
    for (const auto& entry : entries) {
        if (entry.updatePolicy && entry.updatePolicy->sparkleStableChannelPolicy) {
            ranked.push_back(&entry);
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const CatalogEntry* a, const CatalogEntry* b) {
                         return enrichmentRank(a->provider) < enrichmentRank(b->provider);
                     });
    for (const CatalogEntry* entry : ranked) {
        const auto& policy = *entry->updatePolicy->sparkleStableChannelPolicy;
        if (policy.bundleIdentifier == bundleIdentifier) {
            return policy;
        }
    }
    return std::nullopt;
}

CatalogUpdatePolicy& policyOf(CatalogEntry& entry) {
    if (!entry.updatePolicy) {
        entry.updatePolicy = CatalogUpdatePolicy{};
    }
    return *entry.updatePolicy;
}

// The adoption candidate refreshed from the unconfirmed cask entry that names its token and pins
// a digest; the candidate as found when no such entry exists.
HomebrewAdoptionCandidate refreshedAdoptionCandidate(const HomebrewAdoptionCandidate& candidate,
                                                     const std::vector<CatalogEntry>& entries) {
    const std::string qualified = std::string(qualifiedCaskTokenPrefix) + candidate.token;
    const auto cask = std::find_if(entries.begin(), entries.end(), [&](const CatalogEntry& entry) {
        return entry.provider == Provider::homebrewCask &&
               !entry.confirmsHomebrewCaskInstallation && entry.homebrewCaskToken &&
               (*entry.homebrewCaskToken == candidate.token ||
                *entry.homebrewCaskToken == qualified) &&
               entry.expectedUpdateSHA256;
    });
    if (cask == entries.end()) {
        return candidate;
    }
    HomebrewAdoptionCandidate refreshed = candidate;
    refreshed.token = text::lowercased(text::trimmed(candidate.token));
    refreshed.latestVersion = trimmedNonBlank(cask->homebrewCaskVersion ? cask->homebrewCaskVersion
                                                                        : cask->latestVersion);
    refreshed.autoUpdates = cask->homebrewCaskAutoUpdates;
    refreshed.reason = text::trimmed(candidate.reason);
    if (refreshed.reason.empty()) {
        refreshed.reason = std::string(homebrewAdoptionIncompleteEvidenceReason);
    }
    return refreshed;
}

} // namespace

std::optional<CatalogEntry> matchingHomebrewCaskEntry(const CatalogEntry& entry,
                                                      const std::vector<CatalogEntry>& entries) {
    const CatalogEntry* first = nullptr;
    for (const auto& candidate : entries) {
        if (candidate.provider != Provider::homebrewCask) {
            continue;
        }
        if (denotesSameRelease(candidate, entry)) {
            return candidate;
        }
        if (first == nullptr) {
            first = &candidate;
        }
    }
    return copyOf(first);
}

std::optional<CatalogEntry>
corroboratingGitHubReleaseEntry(const CatalogEntry& entry,
                                const std::vector<CatalogEntry>& entries) {
    if (entry.provider != Provider::electron || !entry.isGitHubReleaseSource) {
        return std::nullopt;
    }
    const auto releaseIdentity =
        ReviewedGitHubReleaseAsset::releaseVersionIdentityFromTag(entry.latestVersion);
    if (!releaseIdentity) {
        return std::nullopt;
    }
    const auto asset = zipReleaseAsset(entry.updateDownloadURL);
    if (!asset || (!asset->usesLatestAlias && asset->releaseVersionIdentity != releaseIdentity)) {
        return std::nullopt;
    }
    const CatalogEntry* found = nullptr;
    for (const auto& candidate : entries) {
        if (corroborates(candidate, entry, *releaseIdentity, *asset)) {
            if (found != nullptr) {
                return std::nullopt; // more than one witness: none of them decides
            }
            found = &candidate;
        }
    }
    return copyOf(found);
}

CatalogEntry adoptingGitHubReleaseIdentity(const CatalogEntry& entry,
                                           const CatalogEntry& corroborating,
                                           std::vector<UpdateArtifact> artifacts) {
    CatalogEntry adopted = entry;
    adopted.updateDownloadURL = corroborating.updateDownloadURL;
    adopted.expectedUpdateSHA256 = corroborating.expectedUpdateSHA256;
    adopted.artifactNotarizationStatus = corroborating.artifactNotarizationStatus;
    adopted.expectedBundleIdentifier = corroborating.expectedBundleIdentifier;
    adopted.expectedTeamIdentifier = corroborating.expectedTeamIdentifier;
    adopted.catalogConfidence = corroborating.catalogConfidence;
    adopted.minimumConfidence = corroborating.minimumConfidence;
    adopted.updatePublisherIdentity =
        firstPresent(corroborating.updatePublisherIdentity, entry.updatePublisherIdentity);
    adopted.updateArtifacts = std::move(artifacts);
    adopted.requiresAssistedInstall =
        entry.requiresAssistedInstall || corroborating.requiresAssistedInstall;
    adopted.isGitHubReleaseSource = true;
    adopted.requiresTeamIdentifierConfirmation = false;
    adopted.homebrewAdoptionCandidate =
        firstPresent(entry.homebrewAdoptionCandidate, corroborating.homebrewAdoptionCandidate);
    adopted.updatePolicy = firstPresent(entry.updatePolicy, corroborating.updatePolicy);
    adopted.evidenceProviderIdentifiers.insert(corroborating.evidenceProviderIdentifiers.begin(),
                                               corroborating.evidenceProviderIdentifiers.end());
    adopted.itemSupport.reset();
    adopted.sourceCheckedAt.reset();
    return makeCatalogEntry(std::move(adopted));
}

std::optional<CatalogEntry>
versionDisplayPolicySourceEntry(const std::vector<CatalogEntry>& entries) {
    const CatalogEntry* source = nullptr;
    for (const auto& entry : entries) {
        if (entry.versionDisplayPolicy &&
            (source == nullptr ||
             displayPolicyRank(entry.provider) < displayPolicyRank(source->provider))) {
            source = &entry;
        }
    }
    return copyOf(source);
}

CatalogEntry fillingVersionDisplayPolicy(const CatalogEntry& entry, const CatalogEntry& source) {
    if (!source.versionDisplayPolicy) {
        return entry;
    }
    CatalogEntry filled = entry;
    filled.versionDisplayPolicy =
        firstPresent(entry.versionDisplayPolicy, source.versionDisplayPolicy);
    filled.homebrewAdoptionCandidate =
        firstPresent(entry.homebrewAdoptionCandidate, source.homebrewAdoptionCandidate);
    filled.evidenceProviderIdentifiers.insert(source.evidenceProviderIdentifiers.begin(),
                                              source.evidenceProviderIdentifiers.end());
    filled.itemSupport.reset();
    filled.sourceCheckedAt.reset();
    filled.reviewedInstalledExecutables.clear();
    return makeCatalogEntry(std::move(filled));
}

CatalogEntry enrichedCatalogEntry(const CatalogEntry& entry,
                                  const std::vector<CatalogEntry>& entries, bool homebrewOwned,
                                  bool limitsPackageManager,
                                  const CorroboratedArtifactsBuilder& corroboratedArtifacts) {
    if (entry.versionMetadata && entry.versionMetadata->obsidianReleaseState) {
        return entry;
    }
    CatalogEntry result = entry;
    if (entry.provider != Provider::homebrewCask) {
        if (const auto cask = matchingHomebrewCaskEntry(result, entries)) {
            const auto channel = homebrewOwned ? AppInventoryItem::UpdateChannel::homebrewCask
                                               : result.updateChannel;
            result = overlaying(*cask, result, channel, limitsPackageManager);
        }
    }
    if (corroboratedArtifacts) {
        if (const auto witness = corroboratingGitHubReleaseEntry(result, entries)) {
            result = adoptingGitHubReleaseIdentity(result, *witness,
                                                   corroboratedArtifacts(*witness, result));
        }
    }
    if (const auto source = versionDisplayPolicySourceEntry(entries)) {
        result = fillingVersionDisplayPolicy(result, *source);
    }
    if (!result.updatePolicy || !result.updatePolicy->sparkleStableChannelPolicy) {
        if (auto pinned = pinnedSparklePolicy(entries, entry.bundleIdentifier)) {
            policyOf(result).sparkleStableChannelPolicy = std::move(pinned);
        }
    }
    const auto notice = std::find_if(entries.begin(), entries.end(), [](const CatalogEntry& e) {
        return e.updatePolicy && e.updatePolicy->discontinuation;
    });
    if (notice != entries.end()) {
        policyOf(result).discontinuation = notice->updatePolicy->discontinuation;
    }
    const auto withCandidate =
        std::find_if(entries.begin(), entries.end(),
                     [](const CatalogEntry& e) { return e.homebrewAdoptionCandidate.has_value(); });
    if (withCandidate != entries.end()) {
        result.homebrewAdoptionCandidate =
            refreshedAdoptionCandidate(*withCandidate->homebrewAdoptionCandidate, entries);
    }
    result.sourceCheckedAt = entry.sourceCheckedAt;
    return result;
}

} // namespace veltrane
