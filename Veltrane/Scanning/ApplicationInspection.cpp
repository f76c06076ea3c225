#include "Veltrane/Scanning/ApplicationInspection.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "Veltrane/Catalog/CatalogEntryOffer.h"
#include "Veltrane/Catalog/Cinema4DAddOnItem.h"
#include "Veltrane/Model/InstalledApplicationIdentityRules.h"
#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Support/JobFailure.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/OwnStagingBuildRow.h"
#include "Veltrane/Vendors/Dropbox/DropboxRules.h"
#include "Veltrane/Vendors/FuseT/FuseTRules.h"

namespace veltrane {

using text::equalsIgnoringCase;
using text::lowercased;
using text::trimmed;

namespace {

using Dictionary = PropertyListValue::Dictionary;
using Status = AppInventoryItem::SigningStatus;

constexpr std::string_view outcomeAccepted = "accepted";
constexpr std::string_view outcomeInvalidBundle = "rejected_invalid_bundle";
constexpr std::string_view outcomeExcludedComponent = "rejected_excluded_component";

constexpr std::string_view fuseTUnverifiedMessage =
    "The installed fuse-t release could not be verified from its installer receipt.";

// Stands in for the platform's bundle object: a folder (links followed) that holds an Info.plist
// the bundle rules find, or at least a "Contents" folder. Anything else cannot be opened as a
// bundle.
bool canOpenBundle(const BundleInspectionSnapshot& bundle) {
    if (!bundle.isFolder()) {
        return false;
    }
    if (bundle.infoPlistURL()) {
        return true;
    }
    std::error_code error;
    return std::filesystem::is_directory(bundle.bundleURL().fileSystemPath() / "Contents", error);
}

std::string infoTextOrEmpty(const Dictionary& info, std::string_view key) {
    const auto text = infoText(info, key);
    return text ? std::string(*text) : std::string();
}

bool teamMatches(const std::optional<std::string>& team, const std::string& publisherTeam) {
    return !publisherTeam.empty() && team && equalsIgnoringCase(*team, publisherTeam);
}

double secondsBetween(MonotonicTime from, MonotonicTime to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string lastComponentWithoutExtension(const URL& url) {
    std::string name = url.lastPathComponent();
    const std::string extension = url.pathExtension();
    if (!extension.empty() && name.size() > extension.size() + 1) {
        name.resize(name.size() - extension.size() - 1);
    }
    return name;
}

// The revision that follows the comma of a cask version ("1.2,45") whose version part is the
// installed version or build.
std::optional<std::string>
homebrewCaskPackageRevision(const std::optional<std::string>& caskVersion,
                            const std::string& version, const std::string& build) {
    if (!caskVersion) {
        return std::nullopt;
    }
    const auto comma = caskVersion->find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    const std::string versionPart = trimmed(caskVersion->substr(0, comma));
    const std::string revision = trimmed(caskVersion->substr(comma + 1));
    if (versionPart.empty() || revision.empty()) {
        return std::nullopt;
    }
    if (versionPart == trimmed(version) || (!build.empty() && versionPart == trimmed(build))) {
        return revision;
    }
    return std::nullopt;
}

bool isGoogleProductIDText(const std::optional<std::string>& productID) {
    return productID && lowercased(*productID).starts_with("com.google.");
}

AppInventoryItem applyIfSet(const std::function<AppInventoryItem(const AppInventoryItem&)>& rule,
                            AppInventoryItem item) {
    return rule ? rule(item) : item;
}

} // namespace

SigningInfo ApplicationInspector::evaluateSigningInfo(const URL& bundleURL) const {
    if (signingInfoEvaluator) {
        return signingInfoEvaluator(bundleURL);
    }
    StaticCodeSigningServices services = signingServices;
    if (!services.signingInformation || !services.checkValidity) {
        auto standard = staticCodeSigningServices(*codeSignatureReader);
        if (!services.signingInformation) {
            services.signingInformation = standard.signingInformation;
        }
        if (!services.checkValidity) {
            services.checkValidity = standard.checkValidity;
        }
        if (!services.satisfiesTestFlightRequirement) {
            services.satisfiesTestFlightRequirement = standard.satisfiesTestFlightRequirement;
        }
    }
    return veltrane::evaluateSigningInfo(bundleURL, signatureValidationMode, services);
}

SigningInfo
ApplicationInspector::cachedSigningInfo(const URL& bundleURL, std::optional<Date> lastModified,
                                        bool bypassCaches,
                                        const InspectionCacheStatusCallback& status) const {
    return cachedSigningInfo(BundleInspectionSnapshot(bundleURL), lastModified, bypassCaches,
                             status);
}

SigningInfo
ApplicationInspector::cachedSigningInfo(const BundleInspectionSnapshot& bundle,
                                        std::optional<Date> lastModified, bool bypassCaches,
                                        const InspectionCacheStatusCallback& status) const {
    const URL& bundleURL = bundle.bundleURL();
    if (bypassCaches) {
        if (status) {
            status(InspectionCacheStatus::bypassed);
        }
        return evaluateSigningInfo(bundleURL);
    }
    if (!lastModified) {
        if (status) {
            status(InspectionCacheStatus::unavailable);
        }
        return evaluateSigningInfo(bundleURL);
    }
    const ApplicationSigningInfoCache::Key key{bundle.resolvedPath(), signatureValidationMode};
    const auto& fingerprint =
        bundle.fingerprint(signatureValidationMode == SignatureValidationMode::full);
    if (auto cached = caches.signingInfo->lookup(key, *lastModified, *fingerprint)) {
        if (status) {
            status(InspectionCacheStatus::hit);
        }
        return *cached;
    }
    if (status) {
        status(InspectionCacheStatus::miss);
    }
    auto result = evaluateSigningInfo(bundleURL);
    caches.signingInfo->store(key, {*lastModified, fingerprint, result});
    return result;
}

std::vector<std::string>
ApplicationInspector::cachedArchitectures(const URL& bundleURL, const Dictionary& info,
                                          std::optional<Date> lastModified, bool bypassCaches,
                                          const InspectionCacheStatusCallback& status) const {
    return cachedArchitectures(BundleInspectionSnapshot(bundleURL), info, lastModified,
                               bypassCaches, status);
}

std::vector<std::string>
ApplicationInspector::cachedArchitectures(const BundleInspectionSnapshot& bundle,
                                          const Dictionary& info, std::optional<Date> lastModified,
                                          bool bypassCaches,
                                          const InspectionCacheStatusCallback& status) const {
    const CodeSigningInspector inspector(*codeSignatureReader);
    auto compute = [&] { return computeBundleArchitectures(bundle, info, inspector); };
    if (bypassCaches) {
        if (status) {
            status(InspectionCacheStatus::bypassed);
        }
        return compute();
    }
    if (!lastModified) {
        if (status) {
            status(InspectionCacheStatus::unavailable);
        }
        return compute();
    }
    return caches.architectures->architectures(bundle.resolvedPath(), *lastModified,
                                               bundle.fingerprint(false), status, compute);
}

ApplicationInspectionResult ApplicationInspector::inspectApplicationBundle(
    const URL& bundleURL, const std::set<std::string>& runningBundleIdentifiers,
    const std::set<std::string>& runningApplicationPaths, const CatalogEntriesByKey& entries,
    bool bypassCaches) const {
    NullLogSink nullLog;
    LogSink& log = debugLog ? *debugLog : nullLog;
    const auto& rules = publisherRules;
    // Everything below reads the bundle through this one snapshot.
    BundleInspectionSnapshot bundle(bundleURL);
    ApplicationInspectionTiming timing;
    timing.start = clock->monotonicNow();
    timing.infoDictionaryCache =
        bypassCaches ? InspectionCacheStatus::bypassed : InspectionCacheStatus::unknown;

    // The Info dictionary, through the cache, read once whoever asks first.
    bool infoLoaded = false;
    auto loadInfo = [&]() -> const BundleInspectionSnapshot::SharedDictionary& {
        if (infoLoaded) {
            return bundle.infoDictionary();
        }
        infoLoaded = true;
        const auto started = clock->monotonicNow();
        const auto& fingerprint = bundle.infoDictionaryFingerprint();
        if (!bypassCaches && fingerprint) {
            bundle.adoptInfoDictionary(caches.infoDictionary->cachedInfoDictionary(
                bundle.resolvedPath(), *fingerprint,
                [&timing](InspectionCacheStatus status) { timing.infoDictionaryCache = status; },
                [&bundle] { return bundle.readInfoDictionary(); }));
            if (!bundle.infoDictionary()) {
                // A remembered failure to read is tried once more.
                bundle.adoptInfoDictionary(bundle.readInfoDictionary());
            }
        } else if (!bypassCaches) {
            timing.infoDictionaryCache = InspectionCacheStatus::unavailable;
        }
        const auto& info = bundle.infoDictionary();
        timing.infoDictionarySeconds = secondsBetween(started, clock->monotonicNow());
        return info;
    };

    // 1. The developer keeps the application out of update management.
    if (privateApplicationPolicy->excludesApplication(bundleURL,
                                                      [&] { return loadInfo().get(); })) {
        return ApplicationInspectionResult::rejected(
            ApplicationInspectionRejectionReason::excludedComponent);
    }

    // 2.
    std::string logIdentity = "unknown";
    auto finishRejected = [&](ApplicationInspectionRejectionReason reason,
                              std::string_view outcome) {
        logSlowInspection(log, timing, clock->monotonicNow(), logIdentity, outcome);
        return ApplicationInspectionResult::rejected(reason);
    };

    // 3.
    if (!canOpenBundle(bundle)) {
        return finishRejected(ApplicationInspectionRejectionReason::invalidBundle,
                              outcomeInvalidBundle);
    }

    // 4.
    const std::optional<Date> lastModified = bundle.lastModified();

    // 5. Info dictionary.
    const Dictionary noInfo;
    const auto& loadedInfo = loadInfo();
    const Dictionary& info = loadedInfo ? *loadedInfo : noInfo;

    // 6.
    if (privateApplicationPolicy->excludesBundle(info, bundleURL)) {
        return finishRejected(ApplicationInspectionRejectionReason::excludedComponent,
                              outcomeExcludedComponent);
    }

    // 7. No localisation resources are read here; the plain dictionary answers alone.
    const Dictionary localizedInfo;

    // 8. Name and identifier.
    std::string name =
        firstNonEmptyInfoString({"CFBundleDisplayName", "CFBundleName"}, localizedInfo, info)
            .value_or(lastComponentWithoutExtension(bundleURL));
    std::string bundleIdentifier = infoTextOrEmpty(info, "CFBundleIdentifier");
    if (bundleIdentifier.empty()) {
        bundleIdentifier = "Unknown";
    }
    name = vsCodeFamilyDisplayName(name, bundleIdentifier);
    logIdentity = bundleIdentifier;
    const std::string lowerIdentifier = lowercased(bundleIdentifier);

    // 9. Helper components.
    if (excludedComponentBundleIdentifiers().contains(lowerIdentifier) ||
        lowerIdentifier.starts_with(excludedComponentBundleIdentifierPrefix) ||
        isVendorHelperBundle(bundleIdentifier, bundleURL)) {
        return finishRejected(ApplicationInspectionRejectionReason::excludedComponent,
                              outcomeExcludedComponent);
    }

    // 10. Identity texts.
    const std::string shortVersion = infoTextOrEmpty(info, "CFBundleShortVersionString");
    std::string build = infoTextOrEmpty(info, "CFBundleVersion");
    std::string version;
    if (auto rVersion =
            rules.readRApplicationVersion ? rules.readRApplicationVersion(info) : std::nullopt) {
        version = *rVersion;
    } else if (!shortVersion.empty()) {
        version = shortVersion;
    } else {
        version = build;
    }
    const std::string minimumSystemVersion = infoTextOrEmpty(info, "LSMinimumSystemVersion");
    const auto publicEDKey =
        trimmedNonBlank(firstNonEmptyInfoString({"SUPublicEDKey"}, localizedInfo, info));
    const auto publicDSAKey = readSparklePublicDSAKey(bundleURL, localizedInfo, info);

    // 11. Signing.
    SigningInfo signing;
    {
        const auto started = clock->monotonicNow();
        signing = cachedSigningInfo(
            bundle, lastModified, bypassCaches,
            [&timing](InspectionCacheStatus status) { timing.signingCache = status; });
        timing.signingSeconds = secondsBetween(started, clock->monotonicNow());
    }
    const auto& team = signing.teamIdentifier;

    // 12.
    if (version.empty() && signing.status == Status::valid && rules.readNestedPageEditInfo) {
        if (auto nested = rules.readNestedPageEditInfo(bundleURL, info, team)) {
            version = *nested;
        }
    }
    const std::string ownVersion = version;

    // 13. Source.
    AppInventoryItem::Source source = AppInventoryItem::Source::direct;
    if (isResolvedPathUnderSystemApplicationRoots(bundle.resolvedPath(), systemApplicationRoots)) {
        source = AppInventoryItem::Source::system;
    } else if (signing.status == Status::valid && signing.isTestFlight) {
        source = AppInventoryItem::Source::testFlight;
    } else if (isAppStoreInstall(bundleURL, bundleIdentifier)) {
        source = AppInventoryItem::Source::appStore;
    }

    // 14. Publisher corrections of version and build.
    const auto hermes = rules.discoverHermesAgentInstallation
                            ? rules.discoverHermesAgentInstallation(bundleURL, bundleIdentifier)
                            : std::nullopt;
    if (rules.readCascadeurInstallation) {
        if (auto value = rules.readCascadeurInstallation(bundleURL, info, team)) {
            version = *value;
        }
    }
    version = trimmed(version);
    const auto ksVersion = firstNonEmptyInfoString({"KSVersion"}, localizedInfo, info);
    const auto ksProductID =
        firstNonEmptyInfoString({"KSProductID", "KSProductId"}, localizedInfo, info);
    if (ksVersion) {
        const bool keepsVersion = !version.empty() && versionNumberRuns(version).size() >=
                                                          versionNumberRuns(*ksVersion).size();
        if (!keepsVersion) {
            bool isGoogleProduct = isGoogleProductIDText(ksProductID);
            if (!isGoogleProduct && rules.googleSoftwareUpdateProductForBundle) {
                isGoogleProduct =
                    rules.googleSoftwareUpdateProductForBundle(lowerIdentifier).has_value();
            }
            if (!isGoogleProduct && rules.googleSoftwareUpdateProductForTeam) {
                isGoogleProduct =
                    rules.googleSoftwareUpdateProductForTeam(bundleIdentifier, info, team)
                        .has_value();
            }
            if (!isGoogleProduct && rules.googleSoftwareUpdateProductFromTicketStores) {
                const auto& stores = googleTicketStoreURLs ? *googleTicketStoreURLs
                                                           : rules.googleKeystoneTicketStoreURLs;
                isGoogleProduct = rules
                                      .googleSoftwareUpdateProductFromTicketStores(
                                          bundleURL, bundleIdentifier, stores)
                                      .has_value();
            }
            if (isGoogleProduct) {
                version = *ksVersion;
            }
        }
    }
    if (rules.readTeamSpeakClientVersion) {
        version = rules.readTeamSpeakClientVersion(bundleURL, bundleIdentifier, team, version);
    }
    const PublisherRules* publisher = findPublisherRules(publishers, bundleIdentifier);
    if (publisher != nullptr) {
        const InspectedBundleIdentity identity{
            bundleIdentifier,
            team ? std::optional<std::string_view>(*team) : std::nullopt,
            signing.status,
        };
        if (auto value = publisher->productStateVersion(identity)) {
            version = std::move(*value);
        }
    }
    std::optional<std::string> creativeCloudCandidate;
    if (equalsIgnoringCase(bundleIdentifier, "com.adobe.acc.AdobeCreativeCloud") &&
        teamMatches(team, rules.adobeTeamIdentifier) && adobeCreativeCloudDesktopVersionProvider) {
        creativeCloudCandidate = adobeCreativeCloudDesktopVersionProvider();
    }
    bool componentSupplied = false;
    std::optional<std::string> synologyVersion;
    if (rules.readSynologyDriveVersion) {
        synologyVersion = rules.readSynologyDriveVersion(bundleURL, bundleIdentifier, team,
                                                         signing.status, build);
    }
    if (synologyVersion) {
        version = *synologyVersion;
        componentSupplied = true;
    } else if (creativeCloudCandidate) {
        version = *creativeCloudCandidate;
        componentSupplied = true;
    }
    if (equalsIgnoringCase(bundleIdentifier, "net.maxon.cinema4d") &&
        teamMatches(team, rules.maxonTeamIdentifier) && rules.readCinema4DGetInfoVersion) {
        if (auto value = rules.readCinema4DGetInfoVersion(info, version)) {
            version = *value;
        }
    }
    if (equalsIgnoringCase(bundleIdentifier, "com.zerotier.ZeroTier-UI") &&
        teamMatches(team, rules.zeroTierTeamIdentifier) && zeroTierProductStateProvider) {
        if (auto value = zeroTierProductStateProvider()) {
            version = *value;
        }
    }
    const bool isFuseTServer = team && isFuseTFSKitServer(bundleIdentifier, *team, signing.status);
    std::optional<std::string> fuseTVersion;
    if (isFuseTServer && fuseTInstalledVersionProvider) {
        fuseTVersion = fuseTInstalledVersionProvider();
    }
    if (hermes) {
        version = hermes->agentVersion;
    } else if (fuseTVersion) {
        version = *fuseTVersion;
    }
    if (hermes) {
        build = hermes->checkoutCommit.substr(0, 8);
    } else if (signing.status == Status::valid && rules.readFxFactoryBuild) {
        if (auto value = rules.readFxFactoryBuild(bundleURL, info, team)) {
            build = *value;
        }
    }

    // 15. Cinema 4D installed as an After Effects add-on.
    bool isAddOn = false;
    if (adobeKeyfilesURL && rules.detectCinema4DAfterEffectsAddOn) {
        isAddOn = rules.detectCinema4DAfterEffectsAddOn(bundleIdentifier, team, version,
                                                        *adobeKeyfilesURL);
    }

    // 16.
    const bool isFileUtils = equalsIgnoringCase(bundleIdentifier, fileUtilsBundleIdentifier);
    std::optional<FileUtilsEdition> fileUtilsEdition;
    if (isFileUtils && source != AppInventoryItem::Source::appStore && fileUtilsEditionReader) {
        fileUtilsEdition = fileUtilsEditionReader(bundleURL);
    }

    // 17. Appcast.
    std::optional<URL> appcastURL;
    if (!isFileUtils) {
        appcastURL = readAppcastURL(localizedInfo, info);
        if (!appcastURL && rules.reviewedSparkleFeedURL) {
            const auto channel =
                inferReleaseChannel(std::string_view(version), std::string_view(name), std::nullopt,
                                    AppReleaseChannel::stable);
            appcastURL =
                rules.reviewedSparkleFeedURL(bundleIdentifier, team, publicEDKey, publicDSAKey,
                                             bundleURL, source, signing.status, channel);
        }
    } else if (fileUtilsEdition && rules.fileUtilsAppcastURL) {
        appcastURL = rules.fileUtilsAppcastURL(*fileUtilsEdition);
    }

    // 18.
    std::optional<std::string> googleProductID;
    if (isGoogleProductIDText(ksProductID)) {
        googleProductID = ksProductID;
    } else if (rules.googleSoftwareUpdateProductForBundle) {
        googleProductID = rules.googleSoftwareUpdateProductForBundle(lowerIdentifier);
    }
    if (!googleProductID && rules.googleSoftwareUpdateProductForTeam) {
        googleProductID = rules.googleSoftwareUpdateProductForTeam(bundleIdentifier, info, team);
    }

    // 19. Architectures.
    std::vector<std::string> architectures;
    {
        const auto started = clock->monotonicNow();
        architectures = cachedArchitectures(
            bundle, info, lastModified, bypassCaches,
            [&timing](InspectionCacheStatus status) { timing.architecturesCache = status; });
        timing.architecturesSeconds = secondsBetween(started, clock->monotonicNow());
    }

    // 20. Catalog resolution.
    const std::string bundlePath = bundleURL.path();
    CatalogUpdateResolution resolution;
    std::optional<CatalogEntry> entry;
    AppInventoryItem::UpdateChannel updateChannel = AppInventoryItem::UpdateChannel::unknown;
    AppInventoryItem::UpdateStatus updateStatus = AppInventoryItem::UpdateStatus::unknown;
    if (isAddOn) {
        updateChannel = AppInventoryItem::UpdateChannel::adobeRemoteUpdateManager;
        updateStatus = AppInventoryItem::UpdateStatus::selfManaged;
    } else {
        InstalledApplicationIdentity identity;
        identity.bundleIdentifier = lowercased(trimmed(bundleIdentifier));
        identity.source = lowercased(trimmed(toRawValue(source)));
        if (team) {
            if (auto normalized = lowercased(trimmed(*team)); !normalized.empty()) {
                identity.teamIdentifier = normalized;
            }
        }
        if (appcastURL) {
            identity.appcastURL = normalizedURLString(appcastURL->absoluteString());
        }
        const auto artifact = InstalledArtifact::fromValues(bundlePath, bundlePath, identity,
                                                            architectures, version, build);
        if (resolveCatalogUpdate) {
            resolution = resolveCatalogUpdate(artifact, source, bundleIdentifier, team, bundlePath,
                                              googleProductID, appcastURL, entries);
        }
        entry = resolution.catalogEntry;
        updateChannel = resolution.updateChannel;
        updateStatus = resolution.resolvedUpdateStatus();
    }

    // 21. Offer usage.
    const bool usesOffer =
        entry && (!entry->updatePolicy ||
                  entry->updatePolicy->management != CatalogUpdatePolicy::Management::metadataOnly);
    const std::vector<UpdateArtifact> noArtifacts;
    const auto artifacts =
        UpdateArtifact::makeArtifacts(usesOffer ? entry->updateArtifacts : noArtifacts,
                                      runtimeArchitecture, architectures, false);
    const std::optional<UpdateArtifact> preferredArtifact =
        artifacts.empty() ? std::nullopt : std::optional<UpdateArtifact>(artifacts.front());

    // 22.
    const bool requiresAssistedInstall =
        usesOffer && offeredUpdateRequiresAssistedInstall(*entry, signing.status, team);

    // 23. Size on disk.
    std::optional<std::int64_t> fileSize;
    if (calculatesFileSizes) {
        const auto started = clock->monotonicNow();
        ApplicationFileSizeResult result;
        if (fileSizeCalculator) {
            result = fileSizeCalculator->fileSize(bundleURL, lastModified);
        } else {
            result =
                ApplicationFileSizeCalculator(caches.fileSize).fileSize(bundleURL, lastModified);
        }
        fileSize = result.fileSize;
        timing.fileSizeCache =
            result.cacheHit ? InspectionCacheStatus::hit : InspectionCacheStatus::miss;
        timing.fileSizeSeconds = secondsBetween(started, clock->monotonicNow());
    }

    // 24.
    const bool isRunning = isApplicationRunningAtResolvedPath(
        bundleIdentifier, bundle.resolvedPath(), runningBundleIdentifiers, runningApplicationPaths);

    // 25.
    bool suppressesAppcastChecks = false;
    if (entry && entry->suppressesAppcastChecks) {
        suppressesAppcastChecks = true;
    } else {
        const std::string ownIdentifier = lowercased(ruleEnvironment.ownBundleIdentifier);
        suppressesAppcastChecks = lowerIdentifier == ownIdentifier + ".staging" ||
                                  lowerIdentifier == ownIdentifier + ".staging.ui" ||
                                  matchesConsulUpdateFeed(bundleIdentifier, appcastURL) ||
                                  matchesCleanShotUpdateFeed(bundleIdentifier, appcastURL);
    }

    // 26. The item.
    AppInventoryItem item;
    item.id = bundlePath;
    item.name = name;
    item.bundleIdentifier = bundleIdentifier;
    item.version = version;
    item.build = build;
    item.source = source;
    item.path = bundlePath;
    item.lastModified = lastModified;
    item.minimumSystemVersion = minimumSystemVersion;
    item.architectures = architectures;
    item.fileSize = fileSize;
    item.signingStatus = signing.status;
    item.teamIdentifier = team;
    item.isRunning = isRunning;
    item.updateChannel = updateChannel;
    item.updateStatus = updateStatus;
    item.appcastURL = appcastURL;
    item.fileUtilsEdition = fileUtilsEdition;
    item.suppressesAppcastChecks = suppressesAppcastChecks;
    item.requiresAssistedInstall = requiresAssistedInstall;
    item.appLevelRequiresAssistedInstall = requiresAssistedInstall;
    item.isUnattendedInstall = false;
    item.isPythonSeriesInstallation = false;
    if (isAddOn) {
        item.releaseNotesSummary = std::string(cinema4DAfterEffectsAddOnSummary);
        CatalogUpdatePolicy policy;
        policy.management = CatalogUpdatePolicy::Management::vendorManaged;
        policy.vendorAction = CatalogUpdatePolicy::VendorAction::openApplication;
        item.catalogUpdatePolicy = policy;
    } else if (entry) {
        item.homepageURL = entry->homepageURL;
        item.latestVersion = entry->latestVersion;
        item.latestBuild = entry->latestBuild;
        item.releaseNotesURL = entry->releaseNotesURL;
        item.releaseNotesSummary = entry->releaseNotesSummary;
        item.catalogUpdatePolicy = entry->updatePolicy;
        item.latestVersionMetadata = offeredVersionMetadata(*entry);
        if (rules.catalogEntryGARelease) {
            item.gaRelease = rules.catalogEntryGARelease(*entry);
        }
    }
    if (entry) {
        if (usesOffer) {
            item.updateDownloadURL = entry->updateDownloadURL;
            item.expectedUpdateSHA256 = entry->expectedUpdateSHA256;
            item.updateArtifactNotarizationStatus = entry->artifactNotarizationStatus;
            item.updatePublisherIdentity = entry->updatePublisherIdentity;
            item.availableUpdateArtifacts = entry->updateArtifacts;
        }
        item.homebrewCaskToken = entry->homebrewCaskToken;
        item.homebrewCaskVersion = entry->homebrewCaskVersion;
        item.homebrewCaskAutoUpdates = entry->homebrewCaskAutoUpdates;
        item.homebrewTapTrustRequirement = entry->homebrewTapTrustRequirement;
        item.confirmsHomebrewCaskInstallation = entry->confirmsHomebrewCaskInstallation;
        if (!entry->confirmsHomebrewCaskInstallation) {
            item.homebrewAdoptionCandidate = entry->homebrewAdoptionCandidate;
        }
        item.versionDisplayPolicy = entry->versionDisplayPolicy;
    }
    {
        AppVersionMetadata installed;
        installed.marketingVersion = trimmedNonBlank(version);
        installed.build = trimmedNonBlank(build);
        installed.packageRevision = homebrewCaskPackageRevision(
            entry ? entry->homebrewCaskVersion : std::nullopt, version, build);
        const auto ksChannel =
            firstNonEmptyInfoString({"KSChannelID", "KSChannelId"}, localizedInfo, info);
        installed.releaseChannel = inferReleaseChannel(
            std::string_view(version), std::string_view(name),
            ksChannel ? std::optional<std::string_view>(*ksChannel) : std::nullopt,
            AppReleaseChannel::stable);
        installed.rawSourceValue = trimmedNonBlank(ownVersion);
        if (componentSupplied && !equalsIgnoringCase(version, ownVersion)) {
            installed.componentVersion = ownVersion;
        }
        installed.isActionable = true;
        item.installedVersionMetadata = installed;
    }
    item.sparklePublicEDKey = publicEDKey;
    item.sparklePublicDSAKey = publicDSAKey;

    // 27. Closing adjustments.
    if (auto metadata = dropboxInstalledVersionMetadata(item)) {
        item.installedVersionMetadata = std::move(metadata);
    }
    if (preferredArtifact) {
        try {
            item = item.selectUpdateArtifact(preferredArtifact->id(), runtimeArchitecture,
                                             ruleEnvironment);
        } catch (const std::exception&) {
            // The item stays as assembled: the offer remains, without a chosen file.
        }
    }
    if (isAddOn) {
        item = applyIfSet(rules.makeCinema4DAfterEffectsAddOnItem, std::move(item));
    }
    if (isFuseTServer && !fuseTVersion) {
        item.updateStatus = AppInventoryItem::UpdateStatus::unknown;
        item.updateCheckError = std::string(fuseTUnverifiedMessage);
        item.updateDownloadURL = std::nullopt;
    }
    item = markOwnStagingBuildSelfManaged(item);
    item = applyIfSet(rules.reconcileOfferedUpdateState, std::move(item));
    item = applyIfSet(rules.applyTestFlightManualUpdatePolicy, std::move(item));
    if (publisher != nullptr) {
        item = publisher->adjustInspectedItem(std::move(item));
    }

    // 28.
    logSlowInspection(log, timing, clock->monotonicNow(), logIdentity, outcomeAccepted);
    return ApplicationInspectionResult::accepted(std::move(item));
}

std::optional<AppInventoryItem> ApplicationInspector::inspectSingleBundle(
    const URL& bundleURL, const std::set<std::string>& runningBundleIdentifiers,
    const std::set<std::string>& runningApplicationPaths, const CatalogEntriesByKey& entries,
    bool bypassCaches) const {
    auto result = inspectApplicationBundle(bundleURL, runningBundleIdentifiers,
                                           runningApplicationPaths, entries, bypassCaches);
    if (auto* item = result.item()) {
        return std::move(*item);
    }
    return std::nullopt;
}

ApplicationInspectionBatchResult
inspectCandidateBundles(const std::vector<URL>& candidates, const InspectCandidateBundle& inspect,
                        const ApplicationInspectionProgressHandler& progress, std::stop_token stop,
                        LogSink* log) {
    ApplicationInspectionBatchResult batch;
    const auto total = static_cast<std::int64_t>(candidates.size());
    // Results travel as shared pointers: cheap to move between threads. Each is taken once, so
    // its item moves into the batch.
    TaskGroup<std::shared_ptr<ApplicationInspectionResult>> group(maximumConcurrentInspections,
                                                                  stop);
    for (const auto& candidate : candidates) {
        // Queued children start in candidate order as running ones finish. Every child ends
        // before the group goes, so the inspection may be used by reference.
        group.spawn([&inspect, candidate](std::stop_token token) {
            throwIfStopRequested(token);
            return std::make_shared<ApplicationInspectionResult>(inspect(candidate));
        });
    }
    while (auto finished = group.next()) {
        if (stop.stop_requested()) {
            // This result is dropped; the rest are cancelled and joined when the group goes.
            group.requestStop();
            break;
        }
        if (!finished->hasValue()) {
            if (!finished->wasCancelled() && log != nullptr) {
                // Inspection never throws; a failure here is a fault worth seeing in the log.
                log->write({"scan-inspection", LogLevel::error,
                            "Application inspection failed; error=" +
                                describeException(finished->error()) + "."});
            }
            continue;
        }
        auto& result = *finished->value();
        if (auto* item = result.item()) {
            std::string path = item->path;
            const auto [position, inserted] =
                batch.itemsByPath.insert_or_assign(std::move(path), std::move(*item));
            if (!inserted) {
                ++batch.duplicatePathCount;
            }
        } else if (const auto reason = result.rejectionReason()) {
            ++batch.rejectionCounts[*reason];
        }
        ++batch.processedCount;
        if (progress && batch.processedCount % inspectionProgressInterval == 0) {
            progress(batch.processedCount, total);
        }
    }
    return batch;
}

ApplicationInspectionBatchResult ApplicationInspector::inspectCandidateBundles(
    const std::vector<URL>& candidates, const std::set<std::string>& runningBundleIdentifiers,
    const std::set<std::string>& runningApplicationPaths, const CatalogEntriesByKey& entries,
    const ApplicationInspectionProgressHandler& progress, std::stop_token stop) const {
    const std::stop_token token = stop.stop_possible() ? stop : TaskContext::current().stopToken;
    return veltrane::inspectCandidateBundles(
        candidates,
        [&](const URL& url) {
            return inspectApplicationBundle(url, runningBundleIdentifiers, runningApplicationPaths,
                                            entries, false);
        },
        progress, token, debugLog);
}

} // namespace veltrane
