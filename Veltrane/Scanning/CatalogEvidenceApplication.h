#pragma once

// Turning what the catalog providers of one scan said about an installed application into that
// application's row: the early outcomes, the narrowing of the candidate entries, the write-back
// of the resolution and the policies and explanations that follow it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CatalogUpdateResolution.h"
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppReleaseMetadata.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Model/UpdateEvidence.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/CatalogEntryFilters.h"
#include "Veltrane/Services/DOSBoxRuntime.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/URL.h"
#include "Veltrane/Vendors/PublisherRules.h"

namespace veltrane {

struct ApplicationScanner;

// Failure messages of the catalog providers that concern one item, by provider identifier.
using CatalogProviderFailureMessages = std::map<std::string, std::string>;

namespace catalog_evidence {
// Provider identifiers ("Veltrane.", type name, a colon, display name) whose failures the
// application reads.
inline constexpr std::string_view blackmagicProviderIdentifier =
    "Veltrane.BlackmagicUpdateProvider:Blackmagic Updates";
inline constexpr std::string_view tauriProviderIdentifier =
    "Veltrane.TauriUpdateProvider:Tauri Updater";
inline constexpr std::string_view electronProviderIdentifier =
    "Veltrane.ElectronUpdateProvider:Electron Updater";
// Providers whose identifier is their display name.
inline constexpr std::string_view cascadeurProviderIdentifier = "Cascadeur official Mac release";
inline constexpr std::string_view obsidianProviderIdentifier = "Obsidian native app release feed";
inline constexpr std::string_view dropboxProviderIdentifier = "Dropbox published desktop releases";

// Lower-cased bundle identifiers of this application's own pre-release builds.
inline constexpr std::string_view stagingBundleIdentifier =
    "com.zantiva-technologies.veltrane.staging";
inline constexpr std::string_view stagingUIBundleIdentifier =
    "com.zantiva-technologies.veltrane.staging.ui";

inline constexpr std::string_view fuseTServerVersion = "0.1.3";
inline constexpr std::string_view cascadeurBundleIdentifier = "com.nekki.cascadeur";
inline constexpr std::string_view edenBundleIdentifier = "com.yuzu-emu.yuzu";

// Texts written into `updateCheckError`. Exact: the early outcome for an unavailable source
// compares the provider's message with the first one character for character.
using veltrane::updateSourceUnavailableMessage;
inline constexpr std::string_view installerVerificationMessage =
    "Verifying installer. Veltrane is checking the publisher’s package before offering this "
    "update.";
inline constexpr std::string_view cascadeurFailurePrefix =
    "Cascadeur's release could not be verified. ";
inline constexpr std::string_view notRefreshedPrefix =
    "The update source could not be checked. Showing last verified version information (not "
    "refreshed): ";
inline constexpr std::string_view androidStudioUnverifiedBuildMessage =
    "Android Studio's IDE update could not be verified because its exact release build is "
    "unavailable. Check again to refresh Google's release information. A Homebrew package "
    "version alone does not establish a newer IDE build.";
inline constexpr std::string_view sourceConflictKey = "source_conflict.homebrew_app_store_receipts";
inline constexpr std::string_view sourceConflictMessage =
    "Veltrane found both an App Store receipt and a Homebrew receipt, but could not prove that "
    "Homebrew owns this exact app installation. App Store handling is preserved until the source "
    "can be verified.";
inline constexpr std::string_view obsidianFailurePrefix =
    "Obsidian’s app update check could not be verified. Installer information is separate. ";
inline constexpr std::string_view sourceFailurePrefix = "The update source could not be checked. ";
inline constexpr std::string_view homebrewOwnershipWithoutReleaseMessage =
    "Homebrew ownership was verified, but the available release could not be checked. Please "
    "check again.";
inline constexpr std::string_view cinema4DAddOnMessage =
    "Cinema 4D is installed as an Adobe After Effects add-on and is updated through Adobe "
    "Creative Cloud.";
} // namespace catalog_evidence

// The row held while the publisher's package is verified: status `unknown`, the verification
// message, and no download, checksum, artifacts, selected architecture, downloaded file or
// appcast archive signatures. The offered version, release notes and source stay visible.
[[nodiscard]] AppInventoryItem holdForInstallerVerification(const AppInventoryItem& item);

// The key of catalog entries that describe one copy on disk: the bundle identifier, one U+0000
// character and the standardized path of the bundle.
[[nodiscard]] std::string installationEvidenceKey(std::string_view bundleIdentifier,
                                                  std::string_view path);

// Whether every offered download location of the row (its download and its artifacts) lies on
// the site of its appcast; true when the row has no appcast site.
[[nodiscard]] bool offersDownloadsFromAppcastSite(const AppInventoryItem& item);

// The entries whose release channel is neither beta nor release candidate: the channel of an
// entry is the map's value for its latest version, else that of its effective version metadata.
// A Homebrew cask entry whose latest version is not in the map is dropped.
[[nodiscard]] inline std::vector<CatalogEntry>
stableChannelEntries(const std::vector<CatalogEntry>& entries,
                     const std::map<std::string, AppReleaseChannel>& channelsByVersion) {
    return catalogEntriesExcludingPrereleases(entries, channelsByVersion);
}

// Whether an architecture runs on the runtime architecture: arm64 and universalArm64 on arm64,
// x86_64 and universalX86_64 on x86_64, universal on both, unspecified on none; nothing runs on
// an unknown runtime.
[[nodiscard]] bool artifactArchitectureRuns(UpdateArtifactArchitecture architecture,
                                            VeltraneArchitecture runtime);

// A recognised Eden installation: the version and build to show and its installed metadata.
struct EdenInstallationFacts {
    std::string version;
    std::string build;
    std::optional<AppVersionMetadata> installedVersionMetadata;
};

// The source of an installation and whether an App Store source was kept although a Homebrew
// receipt names the bundle.
struct InstallationSourceDecision {
    AppInventoryItem::Source source = AppInventoryItem::Source::direct;
    bool hasReceiptConflict = false;
};

// The rules of other areas that the evidence application calls, as closures. Each one left empty
// gives the safe answer: not this vendor, the row or entries unchanged, nothing recognised, no
// offer. The composition root fills in those whose owners exist.
struct CatalogEvidenceRules {
    using Row = AppInventoryItem;
    using RowRule = std::function<Row(const Row&)>;
    using RowTest = std::function<bool(const Row&)>;
    using EntryMapRule = std::function<CatalogEntriesByKey(
        std::string_view bundleIdentifier, std::string_view path, const CatalogEntriesByKey&)>;

    // Catalog resolution. Empty: no entry is chosen, the row's channel stays, status unknown.
    std::function<CatalogUpdateResolution(
        const InstalledArtifact& artifact, AppInventoryItem::Source source,
        const std::string& bundleIdentifier, const std::optional<std::string>& teamIdentifier,
        const std::string& bundlePath, const std::optional<std::string>& googleProductID,
        const std::optional<URL>& appcastURL, const CatalogEntriesByKey& entries)>
        resolveCatalogUpdate;
    // The row's installation source. Empty: the Homebrew cask ownership of the copy
    // (`homebrewCaskOwnershipSource` over the context's applicable entries).
    std::function<InstallationSourceDecision(const Row&, const CatalogEntriesByKey&)>
        resolveInstallationSource;
    // The entry's identity matches this copy. Empty: the expected bundle and team identifiers
    // and the confidence are compared (see the implementation).
    std::function<bool(const CatalogEntry&, const Row&)> appliesToInstallation;
    // An entry adjusted for a bundle with an embedded runtime. Empty: the entry keeps the artifacts
    // that fit the runtime variant (`runtimeVariantCatalogEntry`).
    std::function<std::optional<CatalogEntry>(const CatalogEntry&, const BundleRuntimeInfo&)>
        adjustEntryForEmbeddedRuntime;
    // The chosen entry with the Homebrew adoption evidence of the candidates applied (the two
    // flags). Empty: `enrichedCatalogEntry` with the corroborated release artifacts.
    std::function<CatalogEntry(const CatalogEntry&, const std::vector<CatalogEntry>&, bool, bool)>
        adjustEntryForHomebrewAdoption;
    // The per-vendor adjustment of a bundle's entries. Empty: unchanged.
    std::function<std::vector<CatalogEntry>(
        std::string_view bundleIdentifier, const std::optional<std::string>& teamIdentifier,
        const std::vector<CatalogEntry>&, const CatalogEntriesByKey&)>
        vendorAdjustedEntries;
    // The Cinema 4D After Effects add-on row. Empty: the row with the add-on message and without
    // an offered download.
    RowRule applyCinema4DAfterEffectsAddOnRule;
    // The entry's download needs assisted installation. Empty: the entry's own flag, or what
    // `offeredUpdateRequiresAssistedInstall` says.
    std::function<bool(const CatalogEntry&, AppInventoryItem::SigningStatus,
                       const std::optional<std::string>&)>
        catalogEntryRequiresAssistedInstall;
    // The release of an entry on a track. Empty: none.
    std::function<std::optional<AppReleaseMetadata>(const CatalogEntry&, AppReleaseTrack)>
        releaseMetadata;

    // Keystone product identifier of a bundle (bundle URL, identifier, team, ticket stores).
    std::function<std::optional<std::string>(
        const URL&, std::string_view, const std::optional<std::string>&, const std::vector<URL>&)>
        registeredGoogleKeystoneProductID;
    // Eden: the installation recognised from the bundle URL, its entries and the evaluator.
    // Empty: not recognised.
    std::function<std::optional<EdenInstallationFacts>(
        const URL&, const std::vector<CatalogEntry>&,
        const std::function<std::optional<std::string>(const URL&)>&)>
        resolveEdenForgejoInstallation;

    // Vendor predicates and transforms.
    EntryMapRule mergeBlackmagicInstallationEntries;
    EntryMapRule adjustDropboxCatalogEntries;
    RowTest isBlackmagicDirectInstallation;
    std::function<bool(const BlackmagicInstallerOwnership&, const Row&)>
        blackmagicOwnershipMatchesInstallation;
    RowRule applyBlackmagicInstallerOwnership;
    RowTest isNotionItem;
    RowTest isGenuineObsidianApp;
    RowTest isIStatMenusItem;
    RowTest iStatMenusLiveArchiveCurrent;
    RowTest isDropboxItem;
    std::function<bool(const CatalogEntry&)> isDropboxPublishedReleasesEntry;
    std::function<Row(const Row&, std::string_view message)> applyDropboxReleaseChannelFailure;
    RowTest keepsPreviousSparkleOffer;
    RowRule markTestFlightRowSelfManaged;
    RowRule applyIOSAppStoreVersionRule;
    // Policy acceptance of a homebrew-native discovery policy for the row. Empty: not accepted.
    std::function<bool(const HomebrewNativeDiscoveryPolicy&, const Row&)>
        homebrewNativeDiscoveryAccepts;

    // Publisher trust: the reviewed release identity and repository recognition of the installed
    // copy (version, build), found with the fingerprint evaluator. Empty: not recognised.
    std::function<std::optional<ReviewedReleaseIdentity>(
        const ReviewedReleaseIdentityPolicy&, const Row&,
        const std::function<std::optional<std::string>(const URL&)>&)>
        reviewedReleaseIdentityOfInstallation;
    std::function<std::optional<ReviewedReleaseIdentity>(
        const ReviewedRepositoryRecognition&, const Row&,
        const std::function<std::optional<std::string>(const URL&)>&)>
        reviewedRepositoryRecognitionOfInstallation;
    // Whether a policy applies at all (it makes the entry's download offered). Empty: no.
    std::function<bool(const ReviewedReleaseIdentityPolicy&)> recognizesReviewedReleaseIdentity;
    // Empty: a repository recognition applies when it is accepted (`isAccepted`).
    std::function<bool(const ReviewedRepositoryRecognition&)> recognizesReviewedRepository;
};

// Everything besides the item and the scan's evidence that the application reads.
struct CatalogEvidenceApplicationContext {
    std::function<std::optional<std::string>(const URL&)> installedCodeFingerprintEvaluator;
    std::function<std::optional<std::string>(const URL&)> reviewedReleaseFingerprintEvaluator;
    // When absent, `defaultGoogleTicketStoreURLs` are used.
    std::optional<std::vector<URL>> googleTicketStoreURLs;
    std::vector<URL> defaultGoogleTicketStoreURLs;
    // Asked at the moment of the call; empty: off.
    std::function<bool()> includesBetaUpdates;
    VeltraneArchitecture runtimeArchitecture = VeltraneArchitecture::unknown;
    // Defaults (the per-application release preference), host and macOS version.
    InventoryRuleEnvironment ruleEnvironment;
    // Gives the check time written into rows.
    std::reference_wrapper<const Clock> clock = systemClock();
    CatalogEvidenceRules rules;
    // The entries under a bundle identifier that apply to the installed identity. Empty: none, so
    // no cask claims a copy.
    std::function<std::vector<CatalogEntry>(const std::string& bundleIdentifier,
                                            const std::optional<std::string>& teamIdentifier,
                                            const CatalogEntriesByKey& entries)>
        applicableCatalogEntries;
    // The publisher modules, asked by bundle identifier at their points of the application.
    // Null: no publisher module.
    std::shared_ptr<const PublisherRuleRegistry> publishers;

    // The scanner's own fields, with the rules its inspection already carries.
    [[nodiscard]] static CatalogEvidenceApplicationContext
    fromScanner(const ApplicationScanner& scanner);
};

// The row of one application item after this scan's catalog evidence: early outcomes (blocked
// package, TestFlight, unavailable source, fixed special cases), the resolution written back, then
// the policies and explanations. Pure apart from reading the defaults and the bundle; never
// throws; safe to call from many threads at once.
[[nodiscard]] AppInventoryItem
applyCatalogEvidence(const CatalogEvidenceApplicationContext& context, const AppInventoryItem& item,
                     const CatalogEntriesByKey& entriesByKey,
                     const CatalogProviderFailureMessages& providerFailures);

} // namespace veltrane
