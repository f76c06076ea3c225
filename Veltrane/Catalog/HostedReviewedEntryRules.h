#pragma once

// The extra rules for records of the maker's hosted catalog, which reviewers have checked: when a
// reviewed GitHub release may be offered, which reviewed update artifact an entry carries, when
// the installer must confirm the publisher's team identifier, and when an App Store record stays
// an App Store entry. Records of the curated catalog never go through them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CuratedCatalogRecord.h"
#include "Veltrane/Catalog/CuratedRecordReviews.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// What the record-to-entry conversion has worked out before the hosted rules run.
struct HostedRecordValues {
    const CuratedCatalogRecord& record;
    // The text under which the record was found.
    std::string_view bundleIdentifier;
    // The expected team identifier, trimmed; none when blank.
    std::optional<std::string> teamIdentifier;
    std::optional<std::string> repositorySlug;
    bool compatible = true;
    // The record's download and digest for this Mac's architecture.
    std::optional<URL> candidateURL;
    std::optional<std::string> candidateDigest;
    const CuratedRecordReviews& reviews;
};

// The user's explicit trust in a source that has no team identifier to check.
struct HostedTrustMarks {
    // A review-first GitHub source whose "owner/repo" the user trusted (letter case ignored).
    bool trustedUnsignedRepository = false;
    // A review-first, verified, not notarized vendor download from a host the user trusted.
    bool trustedInvalidSignatureHost = false;
};

// How a hosted GitHub-release record qualifies for a download.
struct HostedGitHubQualification {
    // The candidate download when it is a release asset of the record's repository.
    std::optional<URL> releaseAsset;
    // Reviewed, notarized and pinned: may be installed automatically.
    bool automatic = false;
    // Reviewed, not notarized and pinned, with a team identifier or a trusted repository: may be
    // offered for review first.
    bool reviewTrust = false;

    [[nodiscard]] bool offersDownload(bool compatible) const {
        return compatible && (automatic || reviewTrust);
    }
};

[[nodiscard]] HostedTrustMarks hostedTrustMarks(const HostedRecordValues& values);

// Only meaningful for a source of type `githubReleases`.
[[nodiscard]] HostedGitHubQualification
hostedGitHubQualification(const HostedRecordValues& values, const HostedTrustMarks& marks);

// Whether an automatically qualified release still needs the user's help to install: its download
// is not one the record accepts as a direct download.
[[nodiscard]] bool
hostedAutomaticReleaseNeedsAssistance(const HostedRecordValues& values,
                                      const HostedGitHubQualification& qualification,
                                      const std::optional<URL>& downloadURL);

// The App Store provider for an App Store record without resolved metadata whose platform is a
// Mac or iPhone-on-Mac one; none when the entry keeps its provider.
[[nodiscard]] std::optional<CatalogEntry::Provider>
hostedAppStoreProvider(const CuratedCatalogRecord& record, bool hasMetadata);

// What the entry has decided by the time its artifacts are chosen.
struct HostedEntryDownload {
    std::optional<URL> downloadURL;
    std::optional<std::string> digest;
    std::optional<ArtifactNotarizationStatus> notarizationStatus;
    const std::optional<ResolvedCatalogMetadata>& metadata;
};

// The reviewed artifact of the first rule that applies (signed appcast, GitHub release, reviewed
// emulator release, Logi Tune installer, Synology utility, review-first or automatic publisher
// download); none when no rule applies.
[[nodiscard]] std::optional<std::vector<UpdateArtifact>>
hostedReviewedArtifacts(const HostedRecordValues& values,
                        const HostedGitHubQualification& qualification,
                        const HostedEntryDownload& download);

// Whether the installer must confirm the publisher's team identifier: a source other than the App
// Store or a Homebrew cask, with no team identifier and no trust mark.
[[nodiscard]] bool hostedRequiresTeamIdentifierConfirmation(const HostedRecordValues& values,
                                                            const HostedTrustMarks& marks);

} // namespace veltrane
