#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/AppInventoryItemHeapOptional.h"
#include "Veltrane/Model/AppReleaseMetadata.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Model/AudioPluginCoverageContext.h"
#include "Veltrane/Model/CatalogEvidenceOrigin.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Model/FileUtilsEdition.h"
#include "Veltrane/Model/HomebrewAdoptionCandidate.h"
#include "Veltrane/Model/HomebrewMigrationExplanation.h"
#include "Veltrane/Model/HomebrewTapTrustRequirement.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Model/UpdatePublisherIdentity.h"
#include "Veltrane/Model/UserUpdateSourceReviewPayload.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// What the rules below read beyond the item; declared in InventoryRuleEnvironment.h.
struct InventoryRuleEnvironment;
// The order of two versions; declared in AppVersionComparator.h.
enum class ComparisonResult : int;

// The kind keys that rows which are not application bundles carry. The `...PathPrefix` texts begin
// `path`, the `...BundleIdentifierPrefix` texts begin `bundleIdentifier`. The npm and Composer
// keys end in the package's absolute installation path, hence the slash after the colon.
namespace identity_key {
inline constexpr std::string_view goToolPathPrefix = "go-tool:";
inline constexpr std::string_view goToolBundleIdentifierPrefix = "org.golang.tool.";
inline constexpr std::string_view composerGlobalPathPrefix = "composer-global:/";
inline constexpr std::string_view composerGlobalBundleIdentifierPrefix = "org.getcomposer.package.";
inline constexpr std::string_view cargoPackagePathPrefix = "cargo-package:";
inline constexpr std::string_view cargoPackageBundleIdentifierPrefix = "org.rustlang.crate.";
inline constexpr std::string_view npmGlobalPathPrefix = "npm-global:/";
inline constexpr std::string_view npmGlobalBundleIdentifierPrefix = "org.npmjs.package.";
inline constexpr std::string_view pythonPackagePathPrefix = "python-package:";
inline constexpr std::string_view pythonPackageBundleIdentifierPrefix = "org.python.package.";
inline constexpr std::string_view homebrewFormulaPathPrefix = "homebrew-formula:";
inline constexpr std::string_view homebrewCaskPathPrefix = "homebrew-cask:";
inline constexpr std::string_view adobeComponentPathPrefix = "adobe-component:";
inline constexpr std::string_view androidComponentPathPrefix = "android-component:";
inline constexpr std::string_view catalogItemPathPrefix = "catalog-item:";
inline constexpr std::string_view appleSoftwareUpdateComponentBundleIdentifierPrefix =
    "com.apple.softwareupdate.component.";
} // namespace identity_key

// One inventoried item: an application bundle, a Homebrew formula or cask, a globally installed
// package, a vendor or system component, a nested catalog item, or macOS itself. A plain value:
// copies are independent, equality and hashing cover every field, no field compares ignoring case.
// The record is never encoded as a whole; the persistent records keep the four enumerations
// `source`, `signingStatus`, `updateChannel` and `updateStatus` as their raw values.
struct AppInventoryItem {
    // Where the item was installed from.
    enum class Source { appStore, testFlight, direct, homebrew, system };

    // Code-signing state of the installed copy. `unsigned_` carries a trailing underscore only
    // because `unsigned` is a keyword; its stored raw value is "Unsigned".
    enum class SigningStatus { valid, managed, invalid, unsigned_, unknown };

    // The mechanism through which the item is updated. The raw value is the plain display name,
    // and that text is what is stored.
    enum class UpdateChannel {
        appStore,
        microsoftAutoUpdate,
        microsoftTeams,
        googleSoftwareUpdate,
        adobeRemoteUpdateManager,
        microsoftEdgeUpdater,
        dockerDesktop,
        tauri,
        electron,
        mozilla,
        sparkle,
        homebrewCask,
        homebrewFormula,
        npm,
        composer,
        cargo,
        go,
        python,
        trackedSource,
        direct,
        system,
        unknown,
    };

    // Where the item stands with respect to updates. The raw value is the plain label, and that
    // text is what is stored.
    enum class UpdateStatus {
        current,
        updateAvailable,
        downloaded,
        installed,
        installerOpened,
        unknown,
        appStoreManaged,
        systemManaged,
        selfManaged,
        unsupported,
        discontinued,
        requiresAdministrator,
        sourceConflict,
    };

    // Notarization result of a downloaded update file; coded in JSON as its raw value. The
    // artifact records hold it too, so it is declared with them.
    using ArtifactNotarizationStatus = veltrane::ArtifactNotarizationStatus;

    // Why an App Store offer could not be confirmed for the signed-in account. Never encoded.
    enum class AppStoreVerificationIssue {
        appNotVisible,                // not visible to the App Store update checker
        checkerUnavailable,           // the background checker is unavailable
        checkerFailed,                // the checker failed
        catalogNewerThanAccountOffer, // the catalog lists a newer release than the account gets
        wrappedAppStoreHandoff,       // a wrapped iPhone or iPad app handed off to the App Store
    };

    // Fixed fields are set when the record is made; the others may change afterwards.
    std::string id;               // fixed: identity of the row within the inventory
    std::string name;             // fixed
    std::string bundleIdentifier; // fixed: bundle identifier, or reverse-DNS identity of a row
    std::string version;
    std::string build; // empty when there is none
    Source source = Source::direct;
    std::string path;                   // fixed: bundle path, or the kind key of a non-bundle row
    std::optional<Date> lastModified{}; // fixed
    std::string minimumSystemVersion;   // fixed: empty when none
    std::vector<std::string> architectures{};             // fixed
    std::optional<std::int64_t> fileSize{};               // bytes
    SigningStatus signingStatus = SigningStatus::unknown; // fixed
    std::optional<std::string> teamIdentifier{};          // fixed
    bool isRunning = false;
    UpdateChannel updateChannel = UpdateChannel::unknown;
    UpdateStatus updateStatus = UpdateStatus::unknown;
    std::optional<URL> appcastURL{}; // fixed
    std::optional<FileUtilsEdition> fileUtilsEdition{};
    bool suppressesAppcastChecks = false;
    std::optional<URL> homepageURL{};
    std::optional<std::string> latestVersion{};
    std::optional<std::string> latestBuild{};
    std::optional<URL> updateDownloadURL{};
    std::optional<std::string> expectedUpdateSHA256{};
    bool requiresAssistedInstall = false;
    bool isUnattendedInstall = false;
    bool isPythonSeriesInstallation = false;
    // When present it counts instead of `requiresAssistedInstall`.
    std::optional<bool> appLevelRequiresAssistedInstall{};
    std::optional<ArtifactNotarizationStatus> updateArtifactNotarizationStatus{};
    std::optional<UpdatePublisherIdentity> updatePublisherIdentity{};
    std::optional<URL> releaseNotesURL{};
    std::optional<std::string> releaseNotesSummary{};
    std::optional<Date> updateCheckedAt{};
    std::optional<std::string> updateCheckError{};
    std::optional<AppStoreVerificationIssue> appStoreVerificationIssue{};
    std::optional<URL> downloadedUpdateURL{};
    std::optional<Date> updateDownloadedAt{};
    std::optional<std::string> updateDownloadError{};
    std::optional<Date> installedUpdateAt{};
    std::optional<URL> installBackupURL{};
    std::optional<std::string> updateInstallError{};
    std::optional<std::string> homebrewCaskToken{};
    std::optional<std::string> homebrewCaskVersion{};
    bool homebrewCaskAutoUpdates = false;
    bool confirmsHomebrewCaskInstallation = false;
    std::optional<HomebrewAdoptionCandidate> homebrewAdoptionCandidate{};
    std::optional<std::string> homebrewMigrationMatchToken{};
    std::optional<HomebrewMigrationExplanation> homebrewMigrationExplanation{};
    std::optional<CatalogEvidenceOrigin> homebrewAdoptionCandidateOrigin{};
    std::optional<HomebrewTapTrustRequirement> homebrewTapTrustRequirement{};
    std::optional<AudioPluginCoverageContext> audioPluginCoverage{};
    HeapOptional<CatalogUpdatePolicy> catalogUpdatePolicy{};
    std::optional<AppVersionDisplayPolicy> versionDisplayPolicy{};
    HeapOptional<AppVersionMetadata> installedVersionMetadata{};
    HeapOptional<AppVersionMetadata> latestVersionMetadata{};
    std::optional<std::string> sparklePublicEDKey{};
    std::optional<std::string> sparklePublicDSAKey{};
    std::optional<std::string> sparkleArchiveSignature{};
    std::optional<std::string> sparkleArchiveDSASignature{};
    std::optional<std::int64_t> sparkleArchiveLength{};
    HeapOptional<AppReleaseMetadata> gaRelease{};
    HeapOptional<AppReleaseMetadata> betaRelease{};
    std::vector<UserUpdateSourceReviewPayload> submittedUserUpdateSources{};
    std::vector<UpdateArtifact> availableUpdateArtifacts{};
    std::optional<UpdateArtifactArchitecture> selectedArtifactArchitecture{};

    bool operator==(const AppInventoryItem&) const = default;

    // --- Derived values of this record alone (AppInventoryItem.cpp) ---

    // The stored catalog policy, or the built-in default for the bundle identifier.
    [[nodiscard]] CatalogUpdatePolicy effectiveCatalogUpdatePolicy() const;
    // Updated through the App Store: source `appStore`; never for `testFlight`; otherwise when
    // the update channel is `appStore`.
    [[nodiscard]] bool isAppStoreDistributed() const;
    // The trimmed install error, else the trimmed download error, when not empty. The check error
    // is not an operation error.
    [[nodiscard]] std::optional<std::string> latestOperationError() const;

    // --- Kinds of rows, told apart by their identity keys (AppInventoryItemIdentity.cpp) ---

    // Package rows: both the path and the bundle-identifier prefix must match.
    [[nodiscard]] bool isGoToolRow() const;
    [[nodiscard]] bool isComposerGlobalPackage() const;
    [[nodiscard]] bool isCargoPackage() const;
    [[nodiscard]] bool isNPMGlobalPackage() const;
    [[nodiscard]] bool isPythonPackageRow() const;
    // Homebrew rows: the path prefix and the matching update channel.
    [[nodiscard]] bool isHomebrewFormulaItem() const;
    [[nodiscard]] bool isHomebrewNonAppCaskItem() const;
    [[nodiscard]] bool isAdobeComponent() const;
    // A stored catalog policy carrying an Android Studio component identity, and the path prefix.
    [[nodiscard]] bool isAndroidStudioComponent() const;
    // A stored catalog policy carrying a nested-item identity, and the path prefix.
    [[nodiscard]] bool isCatalogNestedItem() const;
    [[nodiscard]] bool isAppleSoftwareUpdateComponent() const;

    // --- Versions (AppInventoryItemVersions.cpp) ---

    // Whether the installed copy has moved past a version recorded earlier (by a scan that
    // records updates made outside the application). An absent `recordedVersionSource` counts as
    // the marketing version; it matters only for Adobe component rows, whose versions are
    // compared only when both were read from the same place.
    [[nodiscard]] bool isNewerThanRecordedVersion(
        std::string_view recordedVersion, std::string_view recordedBuild,
        std::optional<AppVersionDisplayPolicy::VersionSource> recordedVersionSource) const;
    // The same rule under the name the inventory upsert uses for it.
    [[nodiscard]] bool isObservedVersionAdvance(
        std::string_view fromVersion, std::string_view fromBuild,
        std::optional<AppVersionDisplayPolicy::VersionSource> fromComponentVersionSource) const {
        return isNewerThanRecordedVersion(fromVersion, fromBuild, fromComponentVersionSource);
    }
    // --- Rules: Versions (AppInventoryItemVersions.cpp) ---
    // Effective and offered versions, version texts, version axis, App Store build suffixes.

    // The version record of the installed copy that every rule reads instead of the stored
    // `installedVersionMetadata`: a publisher's own reading of its version first, then the stored
    // record, else one built from the item's version, build and cask version. Always a record.
    [[nodiscard]] AppVersionMetadata effectiveInstalledVersionMetadata() const;
    // The version record of the offer: the stored `latestVersionMetadata`, else one built from the
    // GA offer with the plain offer fields as fallback; none when it would hold no version, build,
    // package revision or component version.
    [[nodiscard]] std::optional<AppVersionMetadata> effectiveLatestVersionMetadata() const;
    // A Sparkle item whose GA and beta offers carry the same version and the same build.
    [[nodiscard]] bool gaAndBetaOffersMatch() const;
    // Whether there is a beta offer apart from the GA offer that the detail view can show.
    [[nodiscard]] bool hasDistinctBetaRelease() const;
    // An App Store item whose trusted App Store catalog listing offers a version newer than the
    // installed one.
    [[nodiscard]] bool appStoreCatalogOffersNewerRelease() const;
    // The policy under which the installed and offered versions are rendered and compared:
    // publisher rules first, then the stored policy, then rules by channel; none when nothing
    // applies.
    [[nodiscard]] std::optional<AppVersionDisplayPolicy> effectiveVersionDisplayPolicy() const;

    // The offered version as text, on the axis of the installed text; "Unknown" when nothing can
    // be said.
    [[nodiscard]] std::string offeredVersionText() const;
    // The offer as the list shows it; "-" when no offer should be shown.
    [[nodiscard]] std::string latestVersionDisplayText() const;
    // The list's offer, else the comparable installed version, else "Unknown".
    [[nodiscard]] std::string latestOrInstalledVersionText() const;
    // Whether the offer of an item that is neither a package row nor on a Homebrew channel is
    // shown at all.
    [[nodiscard]] bool showsLatestVersion() const;
    // The update channel is `homebrewCask` or `homebrewFormula`.
    [[nodiscard]] bool isHomebrewChannelItem() const;

    // The installed version written on the axis of `latestVersion`: what update decisions compare
    // with the offer.
    [[nodiscard]] std::string comparableInstalledVersion() const;
    // The comparable installed version and the offered-version text are known and compare equal.
    [[nodiscard]] bool hasSameInstalledAndLatestVersion() const;

    // Whether the item's Sparkle appcast is neither fetched nor evaluated.
    [[nodiscard]] bool skipsAppcastChecks() const;
    // The update-check error to show; stale appcast errors of items whose appcast is not checked
    // are left out.
    [[nodiscard]] std::optional<std::string> updateCheckErrorText() const;

    // For a wrapped iPhone or iPad application updated through the App Store whose offer is the
    // installed version followed by one more number: that number against the installed build
    // (ascending when the offered suffix is older). None when the rule does not apply.
    [[nodiscard]] std::optional<ComparisonResult>
    compareAppStoreBuildSuffix(std::string_view offeredVersion) const;
    // A copy that is App Store-managed without a pending download when the item's own offer is
    // only its installed build written as a version suffix; otherwise an unchanged copy.
    [[nodiscard]] AppInventoryItem reconcilingAppStoreBuildSuffix() const;
    // Whether the App Store's public catalog listing counts as evidence of a newer version.
    [[nodiscard]] bool isAppStoreCatalogListingTrusted() const;
    // --- end of Versions ---

    // --- Rules: Availability (AppInventoryItemAvailability.cpp) ---
    // Release preference, App Store compatibility, update availability, channel gates.

    // Whether the item offers an update now: the reported status, vetoed or overridden per kind of
    // row, per publisher and per catalog policy. Reads the item's release preference and the
    // global pre-release setting at every call; never fails.
    [[nodiscard]] bool hasAvailableUpdate(const InventoryRuleEnvironment& environment) const;
    // Why the App Store's offered version cannot run on the environment's Mac ("This version
    // requires an Apple silicon Mac" / "... a newer macOS", localized); none when it can, when the
    // item is no App Store item, or when the compatibility evidence describes another version.
    [[nodiscard]] std::optional<std::string>
    appStoreUpdateIncompatibilityReason(const InventoryRuleEnvironment& environment) const;
    [[nodiscard]] std::optional<std::string>
    appStoreUpdateIncompatibilityReasonOnHost(VeltraneArchitecture hostArchitecture,
                                              std::string_view systemVersion) const;
    // The link that opens the item's page in the App Store application; none unless the item
    // comes from or updates through the App Store and has a homepage.
    [[nodiscard]] std::optional<URL> appStorePageURL() const;
    // --- end of Availability ---

    // --- Rules: Review (AppInventoryItemReview.cpp, AppInventoryItemArtifacts.cpp) ---
    // Install review and trust predicates, artifact choice and fingerprints.

    // Install review and trust (AppInventoryItemReview.cpp). The user-trust and licence rules of
    // publisher trust decide most of these; a download blocked under catalog review never asks
    // for a review step here (its route refuses it instead).

    // Whether the update is installed only after a review step: digest-pinned downloads, trust
    // the user must give (unsigned release, signed package, broken signature), the licence
    // confirmation of one publisher and the consent record of one emulator.
    [[nodiscard]] bool installRequiresReview(const InventoryRuleEnvironment& environment) const;
    // An ad-hoc signed copy (valid signature, no team) whose https download (.app, .dmg, .zip or
    // .7z) comes from a named release source and is pinned by a SHA-256 digest.
    [[nodiscard]] bool hasDigestPinnedGitHubDownload() const;
    // A team-less assisted install whose publisher identity names this application and whose
    // pinned download (.zip, .dmg or .7z) is a release asset of the publisher's own repository.
    [[nodiscard]] bool hasDigestPinnedPublisherRepositoryDownload() const;
    // Whether publisher trust builds the record on which the user accepts this update: an
    // unsigned release, a signed installer package, an update despite a broken signature.
    [[nodiscard]] bool
    hasUserTrustedUnsignedUpdate(const InventoryRuleEnvironment& environment) const;
    [[nodiscard]] bool
    hasUserTrustedSignedPackage(const InventoryRuleEnvironment& environment) const;
    [[nodiscard]] bool
    hasUserTrustedInvalidSignature(const InventoryRuleEnvironment& environment) const;
    // The release source a digest-pinned download comes from: a reviewed GitHub repository key for
    // one application, or the cask token of a Homebrew cask item.
    [[nodiscard]] std::optional<std::string> releaseSourceIdentifier() const;
    // Whether the offer moves one of a fixed set of applications to a new major version (for two
    // of them, by rules of their own).
    [[nodiscard]] bool isMajorVersionUpgrade() const;
    [[nodiscard]] bool hasKerligUpdate(const InventoryRuleEnvironment& environment) const;
    // The offered release was reviewed only for earlier macOS versions.
    [[nodiscard]] bool requiresOperatingSystemReview() const;
    [[nodiscard]] std::optional<std::string> operatingSystemReviewMessage() const;

    // Artifact choice and fingerprints (AppInventoryItemArtifacts.cpp). `host` is the running
    // Mac's architecture; the Intel qualification reads the macOS version of `environment`.

    // The files the user may pick on `host`, in list order.
    [[nodiscard]] std::vector<UpdateArtifact>
    selectableUpdateArtifacts(VeltraneArchitecture host,
                              const InventoryRuleEnvironment& environment) const;
    // The artifact the offered download refers to, preferring the selected architecture and then
    // the artifact that describes the offer fields.
    [[nodiscard]] std::optional<UpdateArtifact> artifactForDownloadURL() const;
    [[nodiscard]] std::optional<UpdateArtifactArchitecture> offeredUpdateArchitecture() const;
    // The architecture a downloaded payload must prove; universal listings count as `universal`.
    [[nodiscard]] std::optional<UpdateArtifactArchitecture> expectedPayloadArchitecture() const;
    [[nodiscard]] UpdateArtifactFingerprint updateArtifactFingerprint() const;
    // Reads the host architecture and macOS version of `environment`.
    [[nodiscard]] bool
    offeredUpdateRunsOnThisMac(const InventoryRuleEnvironment& environment) const;
    // The item with the picked artifact's offer fields, its download state cleared when the
    // fingerprint changes. Throws UpdateArtifactSelectionError (unknown identifier, unavailable
    // file, then architecture); the item itself is never changed.
    [[nodiscard]] AppInventoryItem
    selectUpdateArtifact(std::string_view artifactID, VeltraneArchitecture host,
                         const InventoryRuleEnvironment& environment) const;
    // --- end of Review ---

    // --- Rules: Routes (AppInventoryItemRoutes.cpp) ---
    // Homebrew, Sparkle and signature predicates, download and install routes, in-app updates.

    // Homebrew, Sparkle and signature predicates.

    // The item's application updated itself past the Homebrew cask that manages it: the cask's
    // version (before any comma) and the installed version, as texts.
    struct InstalledVersionAheadOfHomebrewCask {
        std::string caskVersion;
        std::string installedVersion;
        bool operator==(const InstalledVersionAheadOfHomebrewCask&) const = default;
    };

    // Formula channel without the formula kind key in `path`.
    [[nodiscard]] bool isUntrackedHomebrewFormulaItem() const;
    [[nodiscard]] bool hasReleaseNotes() const;
    // The update belongs to Homebrew.
    [[nodiscard]] bool isHomebrewManaged() const;
    // The confirmed cask cannot deliver the advertised version and no automatic route can either.
    [[nodiscard]] bool
    isStrandedHomebrewCaskUpdate(const InventoryRuleEnvironment& environment) const;
    // Signed validly (or managed) with a non-blank team identifier.
    [[nodiscard]] bool hasValidTeamSignature() const;
    // A Sparkle item whose EdDSA (else DSA) key comes with a matching archive signature.
    [[nodiscard]] bool hasSparkleSignatureMaterial() const;
    [[nodiscard]] bool
    sparkleUpdateLacksVerification(const InventoryRuleEnvironment& environment) const;
    [[nodiscard]] bool
    qualifiesForVerifiedSparkleDiskImageInstall(const InventoryRuleEnvironment& environment) const;
    [[nodiscard]] bool
    usesVerifiedSparkleDiskImageInstall(const InventoryRuleEnvironment& environment) const;
    [[nodiscard]] bool
    usesSparkleFrameworkInstall(const InventoryRuleEnvironment& environment) const;
    // The user reviews the update before it is installed.
    [[nodiscard]] bool
    requiresAssistedInstallation(const InventoryRuleEnvironment& environment) const;
    // As `requiresAssistedInstallation`, without counting a user-trusted signed package.
    [[nodiscard]] bool
    requiresAssistedDirectInstallation(const InventoryRuleEnvironment& environment) const;
    // The offered update is a pre-release.
    [[nodiscard]] bool latestIsBetaRelease(const InventoryRuleEnvironment& environment) const;
    [[nodiscard]] std::optional<InstalledVersionAheadOfHomebrewCask>
    installedVersionAheadOfHomebrewCask(const InventoryRuleEnvironment& environment) const;

    // Download and install-route rules.

    // `updateDownloadURL` is an HTTPS GitHub release asset (".../releases/download/..." or
    // ".../releases/latest/download/...").
    [[nodiscard]] bool isGitHubReleaseAssetURL() const;
    // A GitHub release asset that the item's own update metadata does not verify.
    [[nodiscard]] bool
    isUnverifiedGitHubReleaseAsset(const InventoryRuleEnvironment& environment) const;
    // A pinned-digest download that the application installs itself.
    [[nodiscard]] bool hasVerifiedDirectDownload(const InventoryRuleEnvironment& environment) const;
    // A self-updating application without a verified download.
    [[nodiscard]] bool
    lacksVerifiedDirectDownload(const InventoryRuleEnvironment& environment) const;
    // The download is a kind of file the installers accept.
    [[nodiscard]] bool
    hasSupportedUpdateDownload(const InventoryRuleEnvironment& environment) const;
    // An unsigned app, disk image or zip that is installed by replacement.
    [[nodiscard]] bool canInstallDirectDownload(const InventoryRuleEnvironment& environment) const;
    // A publisher's signed installer package that may be installed.
    [[nodiscard]] bool
    hasPublisherPackageDownload(const InventoryRuleEnvironment& environment) const;
    // The application completes the update without a hand-off.
    [[nodiscard]] bool hasAutomaticInstallRoute(const InventoryRuleEnvironment& environment) const;
    // The update goes to the application's own updater, the publisher or manual guidance.
    [[nodiscard]] bool requiresUpdateHandOff(const InventoryRuleEnvironment& environment) const;
    [[nodiscard]] bool
    installsThroughPublisherPath(const InventoryRuleEnvironment& environment) const;
    // The publisher-specific conditions the installers place on the current offer hold; true for
    // every item no publisher condition covers.
    [[nodiscard]] bool usesPublisherInstallPath(bool oneDriveProductionFlag,
                                                const InventoryRuleEnvironment& environment) const;
    // The download (or redirect) location is acceptable for this item.
    [[nodiscard]] bool
    isAcceptedPublisherDownloadURL(const URL& url,
                                   const InventoryRuleEnvironment& environment) const;

    // In-app update support and Homebrew cask install paths.

    // The application can carry out this item's update, including the hand-offs it drives.
    [[nodiscard]] bool supportsInAppInstall(const InventoryRuleEnvironment& environment) const;
    // The update is a vendor package installed with administrator rights.
    [[nodiscard]] bool isAdministratorInstalledVendorPackage() const;
    [[nodiscard]] bool canUpdateThroughHomebrewCask() const;
    [[nodiscard]] bool
    canUpdateHomebrewCaskByDirectDownload(const InventoryRuleEnvironment& environment) const;
    [[nodiscard]] bool
    canInstallHomebrewCaskUpdateDirectly(const InventoryRuleEnvironment& environment) const;
    // --- end of Routes ---

    // --- Rules: Presentation (AppInventoryItemPresentation.cpp) ---
    // Status texts, primary action, confirmation prompt, detail header.

    // The status the row presents: `unknown` (titled "Manual") for rows whose check failed while
    // their stored status still says `current`, `current` for a freshly installed update, and
    // otherwise the App Store's presented status. Titles, help and symbols of a status are in
    // AppInventoryItemPresentation.h.
    [[nodiscard]] UpdateStatus displayedUpdateStatus() const;
    // The one-line status text of the row: an explanation where the displayed status alone would
    // mislead (a blocked source, a failed check, a held-back App Store offer), else the title of
    // the displayed status.
    [[nodiscard]] std::string
    updateStatusDescription(const InventoryRuleEnvironment& environment) const;
    // Button title and explanatory sentence of the row's primary update action.
    [[nodiscard]] std::string
    primaryUpdateActionTitle(const InventoryRuleEnvironment& environment) const;
    [[nodiscard]] std::string
    primaryUpdateActionExplanation(const InventoryRuleEnvironment& environment) const;
    // The folder name of the Obsidian vault a plug-in row belongs to, and its caption
    // ("Obsidian vault: <name>"); none for every other row.
    [[nodiscard]] std::optional<std::string> obsidianVaultName() const;
    [[nodiscard]] std::optional<std::string> obsidianVaultCaption() const;
    // --- end of Presentation ---

    // --- Rules: Judgement (AppInventoryItemJudgement.cpp) ---
    // Update judgement, feed qualification, operations of the ignore and snooze stores.

    // The offer names a download location and the installed copy carries a valid team signature
    // (`hasValidTeamSignature`).
    [[nodiscard]] bool hasSignedPublisherDownload() const;
    // Proof that this copy is the Acorn 8 publisher's own, directly distributed, validly signed
    // application on the versioned feed, which lets the appcast check read the latest feed too.
    // Reads the bundle at `path` (an App Store receipt there disqualifies it).
    [[nodiscard]] bool qualifiesForAcornLatestFeed() const;
    // --- end of Judgement ---
};

// The issue enumeration is named on its own by the App Store subsystems.
using AppStoreVerificationIssue = AppInventoryItem::AppStoreVerificationIssue;

inline constexpr auto appInventoryItemSourceRawValues =
    makeRawValueTable<AppInventoryItem::Source>({
        {AppInventoryItem::Source::appStore, "App Store"},
        {AppInventoryItem::Source::testFlight, "TestFlight"},
        {AppInventoryItem::Source::direct, "Direct"},
        {AppInventoryItem::Source::homebrew, "Homebrew"},
        {AppInventoryItem::Source::system, "macOS"},
    });
[[nodiscard]] inline std::string_view toRawValue(AppInventoryItem::Source value) {
    return appInventoryItemSourceRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<AppInventoryItem::Source>
fromRawValue(std::string_view raw, std::type_identity<AppInventoryItem::Source>) {
    return appInventoryItemSourceRawValues.fromRaw(raw);
}

inline constexpr auto appInventoryItemSigningStatusRawValues =
    makeRawValueTable<AppInventoryItem::SigningStatus>({
        {AppInventoryItem::SigningStatus::valid, "Valid"},
        {AppInventoryItem::SigningStatus::managed, "Managed"},
        {AppInventoryItem::SigningStatus::invalid, "Invalid"},
        {AppInventoryItem::SigningStatus::unsigned_, "Unsigned"},
        {AppInventoryItem::SigningStatus::unknown, "Unknown"},
    });
[[nodiscard]] inline std::string_view toRawValue(AppInventoryItem::SigningStatus value) {
    return appInventoryItemSigningStatusRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<AppInventoryItem::SigningStatus>
fromRawValue(std::string_view raw, std::type_identity<AppInventoryItem::SigningStatus>) {
    return appInventoryItemSigningStatusRawValues.fromRaw(raw);
}

inline constexpr auto appInventoryItemUpdateChannelRawValues =
    makeRawValueTable<AppInventoryItem::UpdateChannel>({
        {AppInventoryItem::UpdateChannel::appStore, "App Store"},
        {AppInventoryItem::UpdateChannel::microsoftAutoUpdate, "Microsoft AutoUpdate"},
        {AppInventoryItem::UpdateChannel::microsoftTeams, "Microsoft Teams AutoUpdate"},
        {AppInventoryItem::UpdateChannel::googleSoftwareUpdate, "Google Software Update"},
        {AppInventoryItem::UpdateChannel::adobeRemoteUpdateManager, "Adobe Remote Update Manager"},
        {AppInventoryItem::UpdateChannel::microsoftEdgeUpdater, "Microsoft EdgeUpdater"},
        {AppInventoryItem::UpdateChannel::dockerDesktop, "Docker Desktop"},
        {AppInventoryItem::UpdateChannel::tauri, "Tauri"},
        {AppInventoryItem::UpdateChannel::electron, "Electron"},
        {AppInventoryItem::UpdateChannel::mozilla, "Mozilla"},
        {AppInventoryItem::UpdateChannel::sparkle, "Sparkle"},
        {AppInventoryItem::UpdateChannel::homebrewCask, "Homebrew Cask"},
        {AppInventoryItem::UpdateChannel::homebrewFormula, "Homebrew Formula"},
        {AppInventoryItem::UpdateChannel::npm, "npm"},
        {AppInventoryItem::UpdateChannel::composer, "composer"},
        {AppInventoryItem::UpdateChannel::cargo, "cargo"},
        {AppInventoryItem::UpdateChannel::go, "go"},
        {AppInventoryItem::UpdateChannel::python, "python"},
        {AppInventoryItem::UpdateChannel::trackedSource, "Tracked Source"},
        {AppInventoryItem::UpdateChannel::direct, "Direct"},
        {AppInventoryItem::UpdateChannel::system, "macOS"},
        {AppInventoryItem::UpdateChannel::unknown, "Unknown"},
    });
[[nodiscard]] inline std::string_view toRawValue(AppInventoryItem::UpdateChannel value) {
    return appInventoryItemUpdateChannelRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<AppInventoryItem::UpdateChannel>
fromRawValue(std::string_view raw, std::type_identity<AppInventoryItem::UpdateChannel>) {
    return appInventoryItemUpdateChannelRawValues.fromRaw(raw);
}

inline constexpr auto appInventoryItemUpdateStatusRawValues =
    makeRawValueTable<AppInventoryItem::UpdateStatus>({
        {AppInventoryItem::UpdateStatus::current, "Current"},
        {AppInventoryItem::UpdateStatus::updateAvailable, "Update Available"},
        {AppInventoryItem::UpdateStatus::downloaded, "Downloaded"},
        {AppInventoryItem::UpdateStatus::installed, "Installed"},
        {AppInventoryItem::UpdateStatus::installerOpened, "Installer Opened"},
        {AppInventoryItem::UpdateStatus::unknown, "Unknown"},
        {AppInventoryItem::UpdateStatus::appStoreManaged, "App Store Managed"},
        {AppInventoryItem::UpdateStatus::systemManaged, "Managed by macOS"},
        {AppInventoryItem::UpdateStatus::selfManaged, "Self-Managed"},
        {AppInventoryItem::UpdateStatus::unsupported, "Unsupported"},
        {AppInventoryItem::UpdateStatus::discontinued, "Discontinued"},
        {AppInventoryItem::UpdateStatus::requiresAdministrator, "Requires Administrator"},
        {AppInventoryItem::UpdateStatus::sourceConflict, "Source Conflict"},
    });
[[nodiscard]] inline std::string_view toRawValue(AppInventoryItem::UpdateStatus value) {
    return appInventoryItemUpdateStatusRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<AppInventoryItem::UpdateStatus>
fromRawValue(std::string_view raw, std::type_identity<AppInventoryItem::UpdateStatus>) {
    return appInventoryItemUpdateStatusRawValues.fromRaw(raw);
}

inline constexpr auto appStoreVerificationIssueRawValues =
    makeRawValueTable<AppStoreVerificationIssue>({
        {AppStoreVerificationIssue::appNotVisible, "appNotVisible"},
        {AppStoreVerificationIssue::checkerUnavailable, "checkerUnavailable"},
        {AppStoreVerificationIssue::checkerFailed, "checkerFailed"},
        {AppStoreVerificationIssue::catalogNewerThanAccountOffer, "catalogNewerThanAccountOffer"},
        {AppStoreVerificationIssue::wrappedAppStoreHandoff, "wrappedAppStoreHandoff"},
    });
[[nodiscard]] inline std::string_view toRawValue(AppStoreVerificationIssue value) {
    return appStoreVerificationIssueRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<AppStoreVerificationIssue>
fromRawValue(std::string_view raw, std::type_identity<AppStoreVerificationIssue>) {
    return appStoreVerificationIssueRawValues.fromRaw(raw);
}

} // namespace veltrane

template <>
struct std::hash<veltrane::AppInventoryItem> {
    std::size_t operator()(const veltrane::AppInventoryItem& item) const;
};
