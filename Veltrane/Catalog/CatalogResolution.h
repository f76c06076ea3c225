#pragma once

// Catalog resolution of one installed copy: which of the scan's catalog entries speak for it,
// which update route (channel) and status each implies, which claim the shared evidence decision
// believes, and what the item presents.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CatalogEntryEnrichment.h"
#include "Veltrane/Catalog/CatalogUpdateResolution.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/UpdateEvidence.h"
#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Support/URL.h"
#include "Veltrane/Vendors/PublisherRules.h"

namespace veltrane {

// Every provider entry of a scan: under the bundle identifier, and for providers that answer per
// installed copy under `perCopyCatalogEntryKey`.
using CatalogEntriesByKey = std::map<std::string, std::vector<CatalogEntry>>;

// The bundle identifier, one U+0000 character and the copy's path standardized as a file URL
// (dot segments removed, symbolic links not resolved).
[[nodiscard]] std::string perCopyCatalogEntryKey(std::string_view bundleIdentifier,
                                                 std::string_view installedPath);

// The lower-cased "owner/repository" an https URL on GitHub's web, raw-content or API host
// ("repos/owner/repository/...") names; none for any other URL.
[[nodiscard]] std::optional<std::string> gitHubRepositoryOfURL(const std::optional<URL>& url);

// ---- Fixed tables ----

// Helper applications without updates of their own, by lower-cased bundle identifier.
[[nodiscard]] const std::set<std::string, std::less<>>& helperApplicationBundleIdentifiers();
inline constexpr std::string_view crossOverHelperPrefix = "com.codeweavers.crossoverhelper.";
// Whether the lower-cased identifier is a helper application or has the CrossOver helper prefix.
[[nodiscard]] bool isHelperApplication(std::string_view bundleIdentifier);

// ---- Pure rules ----

// The entry's Homebrew cask token, trimmed and lower-cased, when the entry vouches for a cask
// installation of this copy: it confirms the installation itself, or it is a curated or hosted
// entry whose expected identity (bundle identifier ignoring case, both confidences present, team
// identifier ignoring case) names the copy. None otherwise or when the token is blank.
[[nodiscard]] std::optional<std::string>
reviewedHomebrewCaskToken(const CatalogEntry& entry, std::string_view bundleIdentifier,
                          const std::optional<std::string>& teamIdentifier);

// The publisher identity values the resolution rules compare with. Empty values recognise
// nothing: a rule that needs one then takes its "not this publisher" branch.
struct CatalogResolutionPublisherConfiguration {
    std::string dropboxTeamIdentifier{};
    std::string iStatMenusTeamIdentifier{};
    std::string dockerTeamIdentifier{};
    // Lower-cased host of Docker Desktop's publisher downloads.
    std::string dockerDownloadHost{};
};

// Restricts Cascadeur, Dropbox and Microsoft Teams to their publishers' own release channels; any
// other list comes back unchanged. Never reorders. `isHostedTeamsRelease` empty: no entry is one.
[[nodiscard]] std::vector<CatalogEntry>
applyPublisherReleaseSources(const std::vector<CatalogEntry>& entries,
                             std::string_view bundleIdentifier,
                             const CatalogResolutionPublisherConfiguration& publishers,
                             const std::function<bool(const CatalogEntry&)>& isHostedTeamsRelease);

// ---- The rules of neighbouring topics the resolution calls ----
//
// Each member is one rule; the defaults are the rules as far as they are built in this program,
// and for those not built yet the safe answer (no entry kept, "row unchanged" for pre-filters, a
// status of unknown, no ownership). Tests replace members with fakes.
struct CatalogResolutionRules {
    // Takes the copy's entries by value (the resolution moves them in) and returns them adjusted.
    using Filter = std::function<CatalogEntriesByKey(
        std::string_view bundleIdentifier, std::string_view installedPath,
        AppInventoryItem::Source source, CatalogEntriesByKey entries)>;

    // Per-copy pre-filters, in the order the resolution runs them. Default: unchanged.
    Filter dropboxEntriesForCopy;
    Filter synologyDriveEntriesForCopy;
    // Default: the Python Launcher rule (per-copy list outside the App Store and Homebrew).
    Filter pythonLauncherEntriesForCopy;
    Filter mozillaEntriesForCopy;
    Filter torBrowserEntriesForCopy;
    Filter blackmagicEntriesForCopy;
    Filter obsidianEntriesForCopy;

    // The Microsoft AutoUpdate adjustment of Homebrew entries. Default: unchanged.
    std::function<std::vector<CatalogEntry>(const std::vector<CatalogEntry>&,
                                            std::string_view bundleIdentifier)>
        microsoftAutoUpdateHomebrewEntries;

    // Whether the copy at the file URL is a reviewed installation of the emulator's reviewed
    // release, judged from the item's entries and the installed-code fingerprint. Default: never.
    std::function<bool(
        const URL& installedURL, const std::vector<CatalogEntry>& entries,
        const std::function<std::optional<std::string>(const URL&)>& installedCodeFingerprint)>
        isReviewedEdenInstallation;

    // Whether an entry applies to the installed identity. Default: expected bundle identifier
    // (trimmed, ignoring case), confidence reaching its minimum, expected team identifier.
    std::function<bool(const CatalogEntry&, std::string_view bundleIdentifier,
                       const std::optional<std::string>& teamIdentifier)>
        entryAcceptsInstalledIdentity;

    // The one entry an App Store copy may use. Default: `appStoreCatalogEntry`.
    std::function<std::optional<CatalogEntry>(const std::vector<CatalogEntry>&)>
        appStoreCatalogEntry;
    // The single Homebrew cask entry built from a list under the beta preference. Default:
    // `coalescedHomebrewCaskEntry`.
    std::function<std::optional<CatalogEntry>(const std::vector<CatalogEntry>&,
                                              bool includesBetaUpdates)>
        coalescedHomebrewCaskEntry;
    // Microsoft Teams releases from the hosted catalog. Default: false.
    std::function<bool(const CatalogEntry&)> isHostedTeamsReleaseEntry;
    // Google Chrome entries of Google's publisher identity. Default: false.
    std::function<bool(const CatalogEntry&)> isGoogleChromeCatalogEntry;
    // The Creative Cloud product code of an Adobe application. Default: none.
    std::function<std::optional<std::string>(std::string_view bundleIdentifier,
                                             std::string_view path)>
        adobeSAPCode;

    // The status the publisher's release numbering gives an entry against the installed
    // version and build. Default: unknown (numbering not judged).
    std::function<AppInventoryItem::UpdateStatus(
        AppInventoryItem::UpdateChannel channel, std::string_view bundleIdentifier,
        std::string_view installedVersion, std::string_view installedBuild,
        const std::optional<CatalogEntry>& entry)>
        vendorRuleUpdateStatus;
    // Whether the entry offers something older than the installed copy. Default: the comparison
    // of latest version, then latest build, with the installed values.
    std::function<bool(std::string_view installedVersion, std::string_view installedBuild,
                       const std::optional<CatalogEntry>& entry)>
        catalogEntryTrailsInstalledCopy;

    // The claim an entry makes about the copy under a channel and status. Default:
    // `updateEvidence`.
    std::function<UpdateEvidence(const CatalogEntry&, const InstalledArtifact&,
                                 AppInventoryItem::UpdateChannel, AppInventoryItem::UpdateStatus)>
        updateEvidence;
    // Whether a candidate vouches for a Homebrew claim. Default:
    // `candidateVouchesForHomebrewClaim`.
    std::function<bool(const CatalogEvidenceCandidate&, const UpdateEvidence& selected,
                       const std::set<std::string>& confirmedCaskTokens)>
        candidateVouchesForHomebrewClaim;
    // The artifact list of a presented entry that takes over a corroborating GitHub release's
    // download. Default: empty, which leaves the corroboration out of the presented entry.
    CorroboratedArtifactsBuilder corroboratedArtifacts;

    // Every member set to its default.
    [[nodiscard]] static CatalogResolutionRules defaults();
};

// Catalog resolution with the scanner's injected operations. A value; copies share nothing
// mutable. Every operation is synchronous and never throws.
struct CatalogResolver {
    // The user's beta preference, read once per resolved copy. Empty: false.
    std::function<bool()> includesBetaUpdates;
    // Whether the OneDrive production feed may be used on this Mac. Empty: false.
    std::function<bool()> oneDriveProductionFeedEligibility;
    // The code fingerprint of an installed executable. Empty: none.
    std::function<std::optional<std::string>(const URL&)> installedCodeFingerprintEvaluator;
    // One debug-log line: level, category, message. Empty: dropped.
    std::function<void(VeltraneDebugLogLevel, std::string_view, std::string_view)>
        debugEventRecorder;
    CatalogResolutionPublisherConfiguration publishers;
    // The publisher modules, asked by bundle identifier among the pre-filters. Null: none.
    std::shared_ptr<const PublisherRuleRegistry> publisherModules;
    CatalogResolutionRules rules = CatalogResolutionRules::defaults();

    // Decides one copy against the scan's entries and records one "detection-decision" line.
    [[nodiscard]] CatalogUpdateResolution resolveCatalogUpdate(
        const InstalledArtifact& artifact, AppInventoryItem::Source source,
        const std::string& bundleIdentifier, const std::optional<std::string>& teamIdentifier,
        const std::string& installedPath, const std::optional<std::string>& googleProductIdentifier,
        const std::optional<URL>& appcastURL, const CatalogEntriesByKey& entries) const;

    // The entries under the bundle identifier that apply to the copy's identity, with entries
    // that need a cask confirmation kept only when another kept entry vouches for their token.
    [[nodiscard]] std::vector<CatalogEntry>
    applicableCatalogEntries(const std::string& bundleIdentifier,
                             const std::optional<std::string>& teamIdentifier,
                             const CatalogEntriesByKey& entries) const;

    // The applicable entries narrowed by source and ownership rules.
    [[nodiscard]] std::vector<CatalogEntry> eligibleCatalogEntries(
        const InstalledArtifact& artifact, AppInventoryItem::Source source,
        const std::string& bundleIdentifier, const std::optional<std::string>& teamIdentifier,
        const std::optional<std::string>& googleProductIdentifier,
        const std::optional<URL>& appcastURL, const CatalogEntriesByKey& entries) const;

    // The update route an entry (or no entry) implies for the copy.
    [[nodiscard]] AppInventoryItem::UpdateChannel catalogUpdateChannel(
        AppInventoryItem::Source source, std::string_view bundleIdentifier,
        std::string_view installedPath, const std::optional<std::string>& googleProductIdentifier,
        const std::optional<URL>& appcastURL, const std::optional<CatalogEntry>& entry) const;

    // The status an entry (or no entry) implies for the copy on channel `channel`.
    [[nodiscard]] AppInventoryItem::UpdateStatus
    catalogUpdateStatus(AppInventoryItem::UpdateChannel channel, std::string_view bundleIdentifier,
                        std::string_view installedVersion, std::string_view installedBuild,
                        const std::optional<CatalogEntry>& entry) const;

    // Whether the selected update claim belongs to a Homebrew cask installation.
    [[nodiscard]] bool
    establishesHomebrewOwnership(const std::vector<CatalogEvidenceCandidate>& candidates,
                                 const UpdateDecision& decision) const;
};

} // namespace veltrane
