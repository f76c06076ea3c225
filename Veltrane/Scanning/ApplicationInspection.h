#pragma once

// Turning one candidate application bundle into an inventory item, or a reasoned rejection, and
// inspecting many candidates at most eight at a time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CatalogUpdateResolution.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/FileUtilsEdition.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Platform/CodeSigningInspector.h"
#include "Veltrane/Scanning/BundleInspectionSnapshot.h"
#include "Veltrane/Scanning/InspectionCaches.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"
#include "Veltrane/Vendors/PublisherRules.h"

namespace veltrane {

enum class ApplicationInspectionRejectionReason { invalidBundle, excludedComponent };

inline constexpr auto applicationInspectionRejectionReasonRawValues =
    makeRawValueTable<ApplicationInspectionRejectionReason>({
        {ApplicationInspectionRejectionReason::invalidBundle, "invalid_bundle"},
        {ApplicationInspectionRejectionReason::excludedComponent, "excluded_component"},
    });
inline std::string_view toRawValue(ApplicationInspectionRejectionReason value) {
    return applicationInspectionRejectionReasonRawValues.toRaw(value);
}
inline std::optional<ApplicationInspectionRejectionReason>
fromRawValue(std::string_view raw, std::type_identity<ApplicationInspectionRejectionReason>) {
    return applicationInspectionRejectionReasonRawValues.fromRaw(raw);
}

// Accepted with an item, or rejected with a reason.
class ApplicationInspectionResult {
public:
    [[nodiscard]] static ApplicationInspectionResult accepted(AppInventoryItem item) {
        return ApplicationInspectionResult(std::move(item));
    }
    [[nodiscard]] static ApplicationInspectionResult
    rejected(ApplicationInspectionRejectionReason reason) {
        return ApplicationInspectionResult(reason);
    }

    [[nodiscard]] bool isAccepted() const {
        return std::holds_alternative<AppInventoryItem>(value_);
    }
    // The item when accepted, else null.
    [[nodiscard]] const AppInventoryItem* item() const {
        return std::get_if<AppInventoryItem>(&value_);
    }
    [[nodiscard]] AppInventoryItem* item() { return std::get_if<AppInventoryItem>(&value_); }
    // The reason when rejected, else none.
    [[nodiscard]] std::optional<ApplicationInspectionRejectionReason> rejectionReason() const {
        if (const auto* reason = std::get_if<ApplicationInspectionRejectionReason>(&value_)) {
            return *reason;
        }
        return std::nullopt;
    }

    bool operator==(const ApplicationInspectionResult&) const = default;

private:
    explicit ApplicationInspectionResult(AppInventoryItem item)
        : value_(std::move(item)) {}
    explicit ApplicationInspectionResult(ApplicationInspectionRejectionReason reason)
        : value_(reason) {}

    std::variant<AppInventoryItem, ApplicationInspectionRejectionReason> value_;
};

// The catalog entries of a scan, keyed as catalog resolution defines the keys.
using CatalogEntriesByKey = std::map<std::string, std::vector<CatalogEntry>>;

// --- Small rules of the inspection (ApplicationInspectionRules.cpp) ---

// Bundle identifiers (lower case) of helper components that are never inventoried.
[[nodiscard]] const std::set<std::string, std::less<>>& excludedComponentBundleIdentifiers();
inline constexpr std::string_view excludedComponentBundleIdentifierPrefix =
    "com.codeweavers.crossoverhelper.";

// For each key in order: the first dictionary's value, then the second's, when it is text of at
// least one character (not trimmed); none otherwise.
[[nodiscard]] std::optional<std::string>
firstNonEmptyInfoString(const std::vector<std::string_view>& keys,
                        const PropertyListValue::Dictionary& first,
                        const PropertyListValue::Dictionary& second);

// Helper bundles that publishers install beside or inside their applications, recognised by
// identifier and location.
[[nodiscard]] bool isVendorHelperBundle(std::string_view bundleIdentifier, const URL& url);

// True when the bundle path (standardised, links resolved) is a running path, else when the
// identifier is a running identifier.
[[nodiscard]] bool isApplicationRunning(std::string_view bundleIdentifier,
                                        std::string_view bundlePath,
                                        const std::set<std::string>& runningBundleIdentifiers,
                                        const std::set<std::string>& runningApplicationPaths);
// The same with the bundle path already standardised and resolved.
[[nodiscard]] bool
isApplicationRunningAtResolvedPath(std::string_view bundleIdentifier,
                                   const std::string& resolvedBundlePath,
                                   const std::set<std::string>& runningBundleIdentifiers,
                                   const std::set<std::string>& runningApplicationPaths);

// "SUFeedURL" (localized first) parsed and made secure; none when absent or unusable.
[[nodiscard]] std::optional<URL> readAppcastURL(const PropertyListValue::Dictionary& localizedInfo,
                                                const PropertyListValue::Dictionary& info);

// "SUPublicDSAKey" (localized first), trimmed; else the ASCII content of the bare file name that
// "SUPublicDSAKeyFile" gives, under Contents/Resources, trimmed; none when empty or unreadable.
[[nodiscard]] std::optional<std::string>
readSparklePublicDSAKey(const URL& bundleURL, const PropertyListValue::Dictionary& localizedInfo,
                        const PropertyListValue::Dictionary& info);

// Whether the bundle path, standardised with links resolved, is one of the roots (alike
// resolved) or lies below one.
[[nodiscard]] bool isUnderSystemApplicationRoots(const URL& bundleURL,
                                                 const std::vector<URL>& systemApplicationRoots);
// The same with the bundle path already standardised and resolved.
[[nodiscard]] bool
isResolvedPathUnderSystemApplicationRoots(const std::string& resolvedBundlePath,
                                          const std::vector<URL>& systemApplicationRoots);

// The property list at `metadataURL` names the bundle identifier (ignoring case) as
// "softwareVersionBundleId" and has an "itemId" of 5 to 20 decimal digits (number or text).
[[nodiscard]] bool readITunesMetadataMatch(const URL& metadataURL,
                                           std::string_view bundleIdentifier);

// Contents/_MASReceipt/receipt exists, or the iTunes metadata of the wrapped layouts matches.
[[nodiscard]] bool isAppStoreInstall(const URL& bundleURL, std::string_view bundleIdentifier);

// --- Offer derivations of a catalog entry ---

// Whether installing the entry's offer needs the user's help, for a copy with this signature.
[[nodiscard]] bool
offeredUpdateRequiresAssistedInstall(const CatalogEntry& entry,
                                     AppInventoryItem::SigningStatus signingStatus,
                                     const std::optional<std::string>& teamIdentifier);

// --- Timing and the slow-inspection log ---

// What one inspection measured, for the slow-inspection log.
struct ApplicationInspectionTiming {
    MonotonicTime start{};
    double infoDictionarySeconds = 0;
    double signingSeconds = 0;
    double architecturesSeconds = 0;
    double fileSizeSeconds = 0;
    InspectionCacheStatus infoDictionaryCache = InspectionCacheStatus::unknown;
    InspectionCacheStatus signingCache = InspectionCacheStatus::unknown;
    InspectionCacheStatus architecturesCache = InspectionCacheStatus::unknown;
    InspectionCacheStatus fileSizeCache = InspectionCacheStatus::notRequested;
};

// Inspections that took this long or longer are logged.
inline constexpr double slowInspectionThresholdSeconds = 0.25;

// Logs the inspection at info level in "scan-inspection" when `now - timing.start` reaches the
// threshold.
void logSlowInspection(LogSink& log, const ApplicationInspectionTiming& timing, MonotonicTime now,
                       std::string_view logIdentity, std::string_view outcome);

// --- Publisher-specific readings ---

// What the discovery of a Hermes Agent installation inside a bundle found.
struct HermesAgentInstallationFacts {
    std::string agentVersion;
    std::string checkoutCommit;
};

// The publisher-specific readings and corrections that inspection asks, as closures. Each one
// left empty gives the neutral answer: not this publisher, nothing read, the item unchanged.
// The composition root fills in those whose publisher rules exist.
struct ApplicationInspectionPublisherRules {
    using Dictionary = PropertyListValue::Dictionary;
    using OptionalText = std::optional<std::string>;
    using TeamIdentifier = const std::optional<std::string>&;

    // The installed version of the statistics application, from its Info dictionary.
    std::function<OptionalText(const Dictionary&)> readRApplicationVersion;
    // The version of the page editor nested in the e-book editor's bundle.
    std::function<OptionalText(const URL&, const Dictionary&, TeamIdentifier)>
        readNestedPageEditInfo;
    std::function<std::optional<HermesAgentInstallationFacts>(const URL&, std::string_view)>
        discoverHermesAgentInstallation;
    std::function<OptionalText(const URL&, const Dictionary&, TeamIdentifier)>
        readCascadeurInstallation;
    // Google Software Update products (lower-cased identifier; identifier, dictionary and team;
    // bundle URL, identifier and ticket store files).
    std::function<OptionalText(std::string_view)> googleSoftwareUpdateProductForBundle;
    std::function<OptionalText(std::string_view, const Dictionary&, TeamIdentifier)>
        googleSoftwareUpdateProductForTeam;
    std::function<OptionalText(const URL&, std::string_view, const std::vector<URL>&)>
        googleSoftwareUpdateProductFromTicketStores;
    // The standard ticket store files, used when the inspector names none.
    std::vector<URL> googleKeystoneTicketStoreURLs;
    // Returns the version to use (the given one unless the chat client's own file says else).
    std::function<std::string(const URL&, std::string_view, TeamIdentifier, const std::string&)>
        readTeamSpeakClientVersion;
    // Publisher team identifiers (10 characters) that rows g, i and j of the corrections
    // compare; empty: not configured, the row never applies.
    std::string adobeTeamIdentifier;
    std::string maxonTeamIdentifier;
    std::string zeroTierTeamIdentifier;
    std::function<OptionalText(const URL&, std::string_view, TeamIdentifier,
                               AppInventoryItem::SigningStatus, const std::string&)>
        readSynologyDriveVersion;
    std::function<OptionalText(const Dictionary&, const std::string&)> readCinema4DGetInfoVersion;
    std::function<OptionalText(const URL&, const Dictionary&, TeamIdentifier)> readFxFactoryBuild;
    // Identifier, team, version, key files folder.
    std::function<bool(std::string_view, TeamIdentifier, const std::string&, const URL&)>
        detectCinema4DAfterEffectsAddOn;
    std::function<std::optional<URL>(FileUtilsEdition)> fileUtilsAppcastURL;
    // Identifier, team, EdDSA key, DSA key, bundle URL, source, signing status, release channel.
    std::function<std::optional<URL>(std::string_view, TeamIdentifier, const OptionalText&,
                                     const OptionalText&, const URL&, AppInventoryItem::Source,
                                     AppInventoryItem::SigningStatus, AppReleaseChannel)>
        reviewedSparkleFeedURL;
    std::function<std::optional<AppReleaseMetadata>(const CatalogEntry&)> catalogEntryGARelease;
    // Item rewrites of the closing adjustments.
    std::function<AppInventoryItem(const AppInventoryItem&)> makeCinema4DAfterEffectsAddOnItem;
    std::function<AppInventoryItem(const AppInventoryItem&)> reconcileOfferedUpdateState;
    std::function<AppInventoryItem(const AppInventoryItem&)> applyTestFlightManualUpdatePolicy;
};

// --- The inspector ---

// Progress of a batch: bundles processed so far and the number of candidates.
using ApplicationInspectionProgressHandler =
    std::function<void(std::int64_t processed, std::int64_t total)>;

// "Inspected <processed> of <total> application bundles."
[[nodiscard]] std::string inspectionProgressDetail(std::int64_t processed, std::int64_t total);

// What a batch of inspections produced.
struct ApplicationInspectionBatchResult {
    std::map<std::string, AppInventoryItem> itemsByPath;
    std::int64_t duplicatePathCount = 0;
    std::map<ApplicationInspectionRejectionReason, std::int64_t> rejectionCounts;
    std::int64_t processedCount = 0;
};

// Inspects one bundle; runs on a child thread, so it must be safe to call concurrently.
using InspectCandidateBundle = std::function<ApplicationInspectionResult(const URL& bundleURL)>;

// Inspects the candidates on child threads, at most eight at a time in candidate order, and
// merges each result in completion order on the calling thread: an accepted item is stored under
// its path (a later one replaces an earlier one and counts as a duplicate path), a rejection is
// counted by reason. Every tenth processed result calls `progress` before the next result is
// taken. When `stop` is found requested as a result is taken, that result is dropped, the
// outstanding inspections are cancelled and what was gathered is returned. Inspection never
// throws; a child that does anyway is written to `log` (when given) and not counted.
[[nodiscard]] ApplicationInspectionBatchResult
inspectCandidateBundles(const std::vector<URL>& candidates, const InspectCandidateBundle& inspect,
                        const ApplicationInspectionProgressHandler& progress, std::stop_token stop,
                        LogSink* log = nullptr);

// The part of the scanner that inspects bundles: its settings, collaborators and caches. A value:
// copies share the caches, the policy, the reader and the calculator.
struct ApplicationInspector {
    // Bundles inside these get the source `system`.
    std::vector<URL> systemApplicationRoots;
    SignatureValidationMode signatureValidationMode = SignatureValidationMode::basic;
    // Replaces the default signing evaluation when set.
    std::function<SigningInfo(const URL&)> signingInfoEvaluator;
    VeltraneArchitecture runtimeArchitecture = VeltraneArchitecture::unknown;
    bool calculatesFileSizes = false;
    // Null: a calculator over `caches.fileSize`.
    std::shared_ptr<const ApplicationFileSizeCalculating> fileSizeCalculator;
    std::optional<std::vector<URL>> googleTicketStoreURLs;
    // When present, the Cinema 4D add-on detection runs.
    std::optional<URL> adobeKeyfilesURL;
    std::function<std::optional<std::string>()> adobeCreativeCloudDesktopVersionProvider;
    std::function<std::optional<std::string>()> fuseTInstalledVersionProvider;
    // The preferred dotted version of the network client's installed product state.
    std::function<std::optional<std::string>()> zeroTierProductStateProvider;
    std::function<std::optional<FileUtilsEdition>(const URL&)> fileUtilsEditionReader;
    // Catalog resolution of one copy. Empty: no entry is presented, channel and status unknown.
    std::function<CatalogUpdateResolution(
        const InstalledArtifact& artifact, AppInventoryItem::Source source,
        const std::string& bundleIdentifier, const std::optional<std::string>& teamIdentifier,
        const std::string& bundlePath, const std::optional<std::string>& googleProductID,
        const std::optional<URL>& appcastURL, const CatalogEntriesByKey& entries)>
        resolveCatalogUpdate;
    // The entries under a bundle identifier that apply to the installed identity. Empty: none.
    std::function<std::vector<CatalogEntry>(const std::string& bundleIdentifier,
                                            const std::optional<std::string>& teamIdentifier,
                                            const CatalogEntriesByKey& entries)>
        applicableCatalogEntries;
    ApplicationInspectionPublisherRules publisherRules;
    // The publisher modules, asked by bundle identifier at their points of the inspection.
    // Null: no publisher module.
    std::shared_ptr<const PublisherRuleRegistry> publishers;
    // The host, preferences and own identity that the item rules (artifact selection, staging
    // builds) read.
    InventoryRuleEnvironment ruleEnvironment;

    // Null: debug-log entries are dropped.
    LogSink* debugLog = nullptr;
    const Clock* clock = &systemClock();
    std::shared_ptr<const StaticCodeSignatureReader> codeSignatureReader =
        std::make_shared<LinuxStaticCodeSignatureReader>();
    // Empty members: services over `codeSignatureReader`.
    StaticCodeSigningServices signingServices;
    std::shared_ptr<PrivateApplicationPolicy> privateApplicationPolicy =
        std::make_shared<PrivateApplicationPolicy>();
    InspectionCaches caches;

    // One bundle. Synchronous; never fails.
    [[nodiscard]] ApplicationInspectionResult
    inspectApplicationBundle(const URL& bundleURL,
                             const std::set<std::string>& runningBundleIdentifiers,
                             const std::set<std::string>& runningApplicationPaths,
                             const CatalogEntriesByKey& entries, bool bypassCaches) const;

    // The item when the bundle is accepted; none when rejected.
    [[nodiscard]] std::optional<AppInventoryItem>
    inspectSingleBundle(const URL& bundleURL, const std::set<std::string>& runningBundleIdentifiers,
                        const std::set<std::string>& runningApplicationPaths,
                        const CatalogEntriesByKey& entries, bool bypassCaches) const;

    // Many bundles, at most 8 at a time, never bypassing the caches; the progress handler is
    // called every 10 processed bundles on the calling thread. When `stop` is requested the
    // outstanding inspections are cancelled and what was gathered is returned.
    [[nodiscard]] ApplicationInspectionBatchResult inspectCandidateBundles(
        const std::vector<URL>& candidates, const std::set<std::string>& runningBundleIdentifiers,
        const std::set<std::string>& runningApplicationPaths, const CatalogEntriesByKey& entries,
        const ApplicationInspectionProgressHandler& progress, std::stop_token stop = {}) const;

    // The signing facts through the signing cache (status: bypassed, unavailable without a date,
    // else hit or miss).
    [[nodiscard]] SigningInfo cachedSigningInfo(const URL& bundleURL,
                                                std::optional<Date> lastModified, bool bypassCaches,
                                                const InspectionCacheStatusCallback& status) const;
    [[nodiscard]] SigningInfo cachedSigningInfo(const BundleInspectionSnapshot& bundle,
                                                std::optional<Date> lastModified, bool bypassCaches,
                                                const InspectionCacheStatusCallback& status) const;
    // The evaluator when set, else the default evaluation.
    [[nodiscard]] SigningInfo evaluateSigningInfo(const URL& bundleURL) const;
    // The architecture labels through the architectures cache.
    [[nodiscard]] std::vector<std::string>
    cachedArchitectures(const URL& bundleURL, const PropertyListValue::Dictionary& info,
                        std::optional<Date> lastModified, bool bypassCaches,
                        const InspectionCacheStatusCallback& status) const;
    [[nodiscard]] std::vector<std::string>
    cachedArchitectures(const BundleInspectionSnapshot& bundle,
                        const PropertyListValue::Dictionary& info, std::optional<Date> lastModified,
                        bool bypassCaches, const InspectionCacheStatusCallback& status) const;
};

inline constexpr std::size_t maximumConcurrentInspections = 8;
inline constexpr std::int64_t inspectionProgressInterval = 10;

} // namespace veltrane
