#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "Veltrane/AppStore/AppStoreItemRules.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InstalledApplicationIdentityRules.h"
#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Model/VersionAxis.h"
#include "Veltrane/Model/VersionPublisherTeams.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/PublisherTrustRules.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"
#include "Veltrane/Vendors/Blackmagic/BlackmagicRules.h"
#include "Veltrane/Vendors/Boom3D/Boom3DRules.h"
#include "Veltrane/Vendors/Discord/DiscordRules.h"
#include "Veltrane/Vendors/Dropbox/DropboxRules.h"
#include "Veltrane/Vendors/EdenForgejo/EdenForgejoRules.h"
#include "Veltrane/Vendors/FileUtils/FileUtilsRules.h"
#include "Veltrane/Vendors/Kagi/KagiRules.h"
#include "Veltrane/Vendors/VMware/VMwareRules.h"

namespace veltrane {

namespace {

// The text a source writes when it could not read a version; never ordered against a real one.
constexpr std::string_view unknownVersionText = "Unknown";
// What the list shows when there is no offer to show.
constexpr std::string_view noOfferDisplayText = "-";

using Source = AppInventoryItem::Source;
using SigningStatus = AppInventoryItem::SigningStatus;
using UpdateChannel = AppInventoryItem::UpdateChannel;
using UpdateStatus = AppInventoryItem::UpdateStatus;
using BuildVersionRole = AppVersionDisplayPolicy::BuildVersionRole;
using VersionSource = AppVersionDisplayPolicy::VersionSource;

// The task manager's 0.1 series is a pre-release whatever its version text says.
constexpr std::string_view taskManagerBundleIdentifier = "com.tmog.taskmanager";

// Publisher rules of the display policy, by bundle identifier compared after lower-casing.
constexpr std::array<std::string_view, 2> vendorBuildBundleIdentifiers = {
    "com.scootersoftware.beyondcompare",
    "com.bjango.istatmenus",
};
constexpr std::string_view foobar2000BundleIdentifier = "com.foobar2000.mac";
constexpr std::string_view amazingSlowDownerBundleIdentifier = "com.ronimusic.amazingslowdowner";
constexpr std::string_view camtasiaBundleIdentifier = "com.techsmith.camtasia";
constexpr std::string_view hermesBundleIdentifier = "com.nousresearch.hermes";
constexpr std::string_view braveBrowserBundleIdentifier = "com.brave.browser";
constexpr std::string_view adobeBundleIdentifierPrefix = "com.adobe.";

// The staging builds of this application itself, whose feeds are never checked.
constexpr std::array<std::string_view, 2> stagingBundleIdentifiers = {
    "com.zantiva-technologies.veltrane.staging",
    "com.zantiva-technologies.veltrane.staging.ui",
};
constexpr std::string_view fileUtilsBundleIdentifier = "ag.zigz.fileutils";
// Errors of an appcast that is not checked: left over from earlier checks, not worth showing.
constexpr std::array<std::string_view, 2> staleAppcastErrorPrefixes = {
    "Sparkle appcast metadata ",
    "The publisher's update service requires authentication (HTTP 401).",
};

// App Store items whose public catalog listing is not evidence of a newer version.
constexpr std::array<std::string_view, 2> untrustedAppStoreListingBundleIdentifiers = {
    "dev.visby.purifai",
    "com.nacon.robocoproguecity",
};
// A Brave Browser offer of this many runs carries the Chromium major in front.
constexpr std::size_t braveRunsWithChromiumMajor = 4;
constexpr std::int64_t largestPlainMajorRun = 99;

const Regex& taskManagerPreReleasePattern() {
    static const Regex pattern{R"(^0\.1\.[0-9]+$)"};
    return pattern;
}

bool isOneOf(std::string_view value, std::span<const std::string_view> candidates) {
    return std::find(candidates.begin(), candidates.end(), value) != candidates.end();
}

bool isOrderedSame(std::string_view a, std::string_view b) {
    return AppVersionComparator::compare(a, b) == ComparisonResult::orderedSame;
}

bool isNewer(std::string_view candidate, std::string_view installed) {
    return AppVersionComparator::compare(candidate, installed) ==
           ComparisonResult::orderedDescending;
}

// Version-and-build parts first, numeric components when they cannot decide.
ComparisonResult compareBuilds(std::string_view a, std::string_view b) {
    return AppVersionComparator::compareVersionAndBuildParts(a, b).value_or(
        AppVersionComparator::compareNumericComponents(a, b));
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return std::string_view(*text);
}

AppVersionDisplayPolicy vendorBuildPolicy() {
    return {
        .installedVersionSource = VersionSource::marketingVersion,
        .latestVersionSource = VersionSource::marketingVersion,
        .buildVersionRole = BuildVersionRole::vendorBuild,
    };
}

AppVersionDisplayPolicy independentAxisPolicy() {
    return {.latestVersionUsesIndependentProductAxis = true};
}

bool isActionableStatus(UpdateStatus status) {
    return status == UpdateStatus::updateAvailable || status == UpdateStatus::downloaded ||
           status == UpdateStatus::requiresAdministrator;
}

bool isSettledStatus(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::current:
    case UpdateStatus::installed:
    case UpdateStatus::appStoreManaged:
    case UpdateStatus::systemManaged:
    case UpdateStatus::selfManaged:
    case UpdateStatus::discontinued:
        return true;
    default:
        return false;
    }
}

bool isPackageRow(const AppInventoryItem& item) {
    return item.isGoToolRow() || item.isComposerGlobalPackage() || item.isCargoPackage() ||
           item.isNPMGlobalPackage() || item.isPythonPackageRow();
}

// The installed build: the one of the stored installed record when it has one.
std::string installedBuildOf(const AppInventoryItem& item) {
    if (item.installedVersionMetadata && item.installedVersionMetadata->build) {
        return *item.installedVersionMetadata->build;
    }
    return item.build;
}

bool isTaskManagerPreRelease(const AppInventoryItem& item) {
    return item.bundleIdentifier == taskManagerBundleIdentifier &&
           publisher_team::matches(item.teamIdentifier, publisher_team::taskManager) &&
           item.signingStatus == SigningStatus::valid &&
           (item.source == Source::direct || item.source == Source::homebrew) &&
           taskManagerPreReleasePattern().matches(item.version);
}

bool hasPublisherVendorBuild(const AppInventoryItem& item) {
    const std::string bundleIdentifier = text::lowercased(item.bundleIdentifier);
    if (isOneOf(bundleIdentifier, vendorBuildBundleIdentifiers)) {
        return true;
    }
    const bool validlySigned = item.signingStatus == SigningStatus::valid;
    if (bundleIdentifier == foobar2000BundleIdentifier) {
        return validlySigned &&
               publisher_team::matches(item.teamIdentifier, publisher_team::foobar2000);
    }
    if (bundleIdentifier == amazingSlowDownerBundleIdentifier) {
        return validlySigned &&
               publisher_team::matches(item.teamIdentifier, publisher_team::amazingSlowDowner);
    }
    if (bundleIdentifier == camtasiaBundleIdentifier) {
        return validlySigned && item.teamIdentifier &&
               publisher_team::matches(text::uppercased(*item.teamIdentifier),
                                      publisher_team::camtasia);
    }
    return false;
}

// A Sparkle offer from the feed's own tracks whose build moved on while its version went back:
// the offer is numbered on an axis of its own.
bool hasSparkleIndependentBuild(const AppInventoryItem& item) {
    if (item.updateChannel != UpdateChannel::sparkle || !item.latestVersion || !item.latestBuild ||
        !item.latestVersionMetadata || !item.latestVersionMetadata->compatibilityEvidence ||
        !item.latestVersionMetadata->sparkleReleaseTracks) {
        return false;
    }
    const SparkleReleaseTracks& tracks = *item.latestVersionMetadata->sparkleReleaseTracks;
    bool offeredOnATrack = false;
    for (const auto* release : {&tracks.stable, &tracks.beta}) {
        if (*release && (*release)->version == item.latestVersion &&
            (*release)->build == item.latestBuild) {
            offeredOnATrack = true;
            break;
        }
    }
    if (!offeredOnATrack || !hasNonBlankText(item.build) || !hasNonBlankText(*item.latestBuild)) {
        return false;
    }
    return compareBuilds(*item.latestBuild, item.build) == ComparisonResult::orderedDescending &&
           AppVersionComparator::compare(*item.latestVersion, item.version) ==
               ComparisonResult::orderedAscending;
}

bool matchesNoCheckedPublisherFeed(const AppInventoryItem& item) {
    return matchesConsulUpdateFeed(item.bundleIdentifier, item.appcastURL) ||
           matchesCleanShotUpdateFeed(item.bundleIdentifier, item.appcastURL);
}

bool isStagingBuild(const AppInventoryItem& item) {
    return isOneOf(text::lowercased(item.bundleIdentifier), stagingBundleIdentifiers);
}

} // namespace

bool AppInventoryItem::isNewerThanRecordedVersion(
    std::string_view recordedVersion, std::string_view recordedBuild,
    std::optional<AppVersionDisplayPolicy::VersionSource> recordedVersionSource) const {
    using VersionSource = AppVersionDisplayPolicy::VersionSource;
    if (recordedVersion.empty() || version.empty() || recordedVersion == unknownVersionText ||
        version == unknownVersionText) {
        return false;
    }
    if (isAdobeComponent()) {
        // A component's version may be read from different places of its bundle; versions read
        // from different places are not on one axis.
        const auto installedSource = installedVersionMetadata
                                         ? installedVersionMetadata->componentVersionSource
                                         : std::nullopt;
        if (recordedVersionSource.value_or(VersionSource::marketingVersion) !=
            installedSource.value_or(VersionSource::marketingVersion)) {
            return false;
        }
    }
    switch (AppVersionComparator::compare(version, recordedVersion)) {
    case ComparisonResult::orderedDescending:
        return true;
    case ComparisonResult::orderedAscending:
        return false;
    case ComparisonResult::orderedSame:
        break;
    }
    if (recordedBuild.empty() || build.empty()) {
        return false;
    }
    // Version-and-build parts first, numeric components when they cannot decide.
    const auto buildOrder = AppVersionComparator::basicCompare(build, recordedBuild);
    return buildOrder == ComparisonResult::orderedDescending;
}

// --- Effective installed and offered version metadata ---

AppVersionMetadata AppInventoryItem::effectiveInstalledVersionMetadata() const {
    if (auto dropbox = dropboxInstalledVersionMetadata(*this)) {
        return *dropbox;
    }
    // This pre-release rule wins over a stored record, which may call the series stable.
    if (isTaskManagerPreRelease(*this)) {
        return AppVersionMetadata::make({
            .marketingVersion = version,
            .build = build,
            .releaseChannel = AppReleaseChannel::beta,
            .isActionable = true,
        });
    }
    if (installedVersionMetadata) {
        return *installedVersionMetadata;
    }
    return AppVersionMetadata::make({
        .marketingVersion = version,
        .build = build,
        .packageRevision = homebrewCaskRevision(view(homebrewCaskVersion), version),
        .releaseChannel =
            inferReleaseChannel(version, name, std::nullopt, AppReleaseChannel::stable),
        .isActionable = true,
    });
}

std::optional<AppVersionMetadata> AppInventoryItem::effectiveLatestVersionMetadata() const {
    if (latestVersionMetadata) {
        return latestVersionMetadata;
    }
    // Blank texts of the GA offer count as absent, so the plain offer fields stand in for them.
    AppVersionMetadata offered;
    if (gaRelease) {
        offered = AppVersionMetadata::make({
            .marketingVersion =
                trimmedNonBlank(view(gaRelease->version)) ? gaRelease->version : latestVersion,
            .build = trimmedNonBlank(view(gaRelease->build)) ? gaRelease->build : latestBuild,
            .packageRevision =
                trimmedNonBlank(view(gaRelease->packageRevision))
                    ? gaRelease->packageRevision
                    : homebrewCaskRevision(view(homebrewCaskVersion), view(latestVersion)),
            .releaseChannel = gaRelease->releaseChannel,
            .componentVersion = gaRelease->componentVersion,
            .rawSourceValue = gaRelease->rawSourceValue,
            .isActionable = gaRelease->isActionable,
        });
    } else {
        offered = AppVersionMetadata::make({
            .marketingVersion = latestVersion,
            .build = latestBuild,
            .packageRevision = homebrewCaskRevision(view(homebrewCaskVersion), view(latestVersion)),
            .releaseChannel = inferReleaseChannel(view(latestVersion), std::nullopt, std::nullopt,
                                                  AppReleaseChannel::stable),
            .isActionable = true,
        });
    }
    // A raw source text alone says nothing about an offer.
    if (!offered.marketingVersion && !offered.build && !offered.packageRevision &&
        !offered.componentVersion) {
        return std::nullopt;
    }
    return offered;
}

bool AppInventoryItem::gaAndBetaOffersMatch() const {
    return updateChannel == UpdateChannel::sparkle && gaRelease && betaRelease &&
           gaRelease->version && gaRelease->build && betaRelease->version && betaRelease->build &&
           *gaRelease->version == *betaRelease->version && *gaRelease->build == *betaRelease->build;
}

bool AppInventoryItem::hasDistinctBetaRelease() const {
    if (gaAndBetaOffersMatch() || !betaRelease) {
        return false;
    }
    const AppReleaseMetadata& beta = *betaRelease;
    return beta.version || beta.build || beta.packageRevision || beta.componentVersion ||
           beta.downloadURL || beta.releaseNotesURL;
}

bool AppInventoryItem::appStoreCatalogOffersNewerRelease() const {
    if (!isAppStoreDistributed() || updateStatus == UpdateStatus::sourceConflict) {
        return false;
    }
    if (!gaRelease || gaRelease->evidenceSource != AppReleaseEvidenceSource::appStoreCatalog ||
        !isAppStoreCatalogListingTrusted()) {
        return false;
    }
    const auto offered = trimmedNonBlank(view(gaRelease->version));
    return offered && isNewer(*offered, version);
}

std::optional<AppVersionDisplayPolicy> AppInventoryItem::effectiveVersionDisplayPolicy() const {
    if (isXcodeCommandLineToolsItem(*this)) {
        return independentAxisPolicy();
    }
    if (const auto ownership = blackmagicInstallerOwnership(*this);
        ownership && ownership->product == BlackmagicInstallerOwnership::Product::resolve &&
        !ownership->isComponent) {
        return vendorBuildPolicy();
    }
    if (hasPublisherVendorBuild(*this) || isBoom3DItem(*this)) {
        return vendorBuildPolicy();
    }
    if (hasSparkleIndependentBuild(*this)) {
        return independentAxisPolicy();
    }
    if (versionDisplayPolicy) {
        return versionDisplayPolicy;
    }
    if (isVMwareFusionItem(*this)) {
        return AppVersionDisplayPolicy{
            .installedVersionSource = VersionSource::buildVersion,
            .latestVersionSource = VersionSource::buildVersion,
            .buildVersionRole = BuildVersionRole::vendorBuild,
        };
    }
    if (path.starts_with(identity_key::adobeComponentPathPrefix) && installedVersionMetadata &&
        installedVersionMetadata->componentVersionSource) {
        const VersionSource source = *installedVersionMetadata->componentVersionSource;
        return AppVersionDisplayPolicy{
            .installedVersionSource = source,
            .latestVersionSource = source,
            .buildVersionRole = BuildVersionRole::vendorBuild,
        };
    }
    if (updateChannel == UpdateChannel::adobeRemoteUpdateManager) {
        return vendorBuildPolicy();
    }
    if (text::lowercased(bundleIdentifier) == hermesBundleIdentifier) {
        return AppVersionDisplayPolicy{
            .installedVersionSource = VersionSource::marketingVersion,
            .latestVersionSource = VersionSource::marketingVersion,
            .buildVersionRole = BuildVersionRole::commitQualifiedFullVersion,
        };
    }
    if (updateChannel == UpdateChannel::sparkle || updateChannel == UpdateChannel::homebrewCask) {
        std::optional<std::string> offeredBuild = latestBuild;
        if (!offeredBuild && latestVersionMetadata) {
            offeredBuild = offeredBuildText(*latestVersionMetadata, *this);
        }
        if (hasIndependentBuildAxis(version, build, view(latestVersion), view(offeredBuild))) {
            return vendorBuildPolicy();
        }
    }
    return std::nullopt;
}

// --- Offered-version texts ---

std::string AppInventoryItem::offeredVersionText() const {
    if (isXcodeCommandLineToolsItem(*this) && latestVersion) {
        return *latestVersion == version ? commandLineToolsDisplayVersion(*latestVersion)
                                         : *latestVersion;
    }
    if (isPackageRow(*this)) {
        return latestVersion.value_or(std::string(unknownVersionText));
    }
    if (updateChannel == UpdateChannel::homebrewFormula &&
        path.starts_with(identity_key::homebrewFormulaPathPrefix) && source == Source::homebrew &&
        isActionableStatus(updateStatus) && latestVersion && !latestVersion->empty()) {
        return *latestVersion;
    }
    if (auto pair = macOSVersionPair(*this)) {
        return pair->second;
    }
    if (const CatalogUpdatePolicy catalogPolicy = effectiveCatalogUpdatePolicy();
        catalogPolicy.reviewedReleaseIdentity &&
        lookup(*this, *catalogPolicy.reviewedReleaseIdentity)) {
        return catalogPolicy.reviewedReleaseIdentity->targetReleaseVersion;
    }
    if (auto fusion = vmwareFusionOfferedVersionText(*this)) {
        return *fusion;
    }

    const auto policy =
        versionDisplayPolicyWithDefaults(effectiveVersionDisplayPolicy(), bundleIdentifier);
    const std::string installedBuild = installedBuildOf(*this);
    const std::string installedText = comparableInstalledVersionText(
        bundleIdentifier, version, installedBuild, view(latestVersion), view(latestBuild), policy);

    bool actionable = false;
    if (isActionableStatus(updateStatus)) {
        if (auto qualified =
                commitQualifiedVersionText(view(latestVersion), view(latestBuild), policy)) {
            return *qualified;
        }
        const auto offeredVersion = trimmedNonBlank(view(latestVersion));
        const auto offeredBuild = trimmedNonBlank(view(latestBuild));
        if (offeredVersion && offeredBuild &&
            isSameVersionNewerBuild(bundleIdentifier, version, installedBuild, view(latestVersion),
                                    view(latestBuild), policy)) {
            const bool showsVersionWithBuild =
                policy && policy->buildVersionRole == BuildVersionRole::vendorBuild &&
                !text::lowercased(bundleIdentifier).starts_with(adobeBundleIdentifierPrefix);
            return finalizedVersionText(showsVersionWithBuild
                                            ? *offeredVersion + " (" + *offeredBuild + ")"
                                            : *offeredBuild);
        }
        actionable = true;
    }

    auto display = offeredVersionDisplayText(view(latestVersion), view(latestBuild), installedText,
                                             updateStatus, policy);
    if (!display) {
        return isSettledStatus(updateStatus) ? installedText : std::string(unknownVersionText);
    }
    // Brave offers carry the Chromium major that the installed text no longer has.
    const auto displayRuns = normalizedNumberRuns(*display);
    auto braveComponents = numericVersionComponents(*display);
    if (text::lowercased(bundleIdentifier) == braveBrowserBundleIdentifier &&
        displayRuns.size() == braveRunsWithChromiumMajor &&
        integerValueOfRun(displayRuns.front()) > largestPlainMajorRun && braveComponents) {
        display = std::move(braveComponents);
    } else if (auto extended = chromeExtendedVersion(*display, bundleIdentifier, installedText)) {
        display = std::move(extended);
    }

    switch (AppVersionComparator::compare(*display, installedText)) {
    case ComparisonResult::orderedSame:
        return installedText;
    case ComparisonResult::orderedDescending:
        return finalizedVersionText(*display);
    case ComparisonResult::orderedAscending:
        break;
    }
    if (policy && policy->latestVersionUsesIndependentProductAxis) {
        return finalizedVersionText(*display);
    }
    // An older offer of another family (a build beside a marketing version) is still the offer
    // of a pending update; an older offer of the same family is not shown.
    if (actionable && !(policy && policy->suppressOlderSameFamilyLatest) &&
        !sharesVersionFamily(*display, installedText)) {
        return finalizedVersionText(*display);
    }
    return installedText;
}

bool AppInventoryItem::showsLatestVersion() const {
    if (isAppStoreDistributed() && gaRelease &&
        gaRelease->evidenceSource == AppReleaseEvidenceSource::appStoreCatalog &&
        !isAppStoreCatalogListingTrusted()) {
        return false;
    }
    if (isDiscordUpdateNewer(*this) || appStoreCatalogOffersNewerRelease()) {
        return true;
    }
    switch (updateStatus) {
    case UpdateStatus::installed:
    case UpdateStatus::unknown:
    case UpdateStatus::appStoreManaged:
    case UpdateStatus::systemManaged:
    case UpdateStatus::selfManaged:
    case UpdateStatus::unsupported:
    case UpdateStatus::discontinued:
    case UpdateStatus::sourceConflict:
        return false;
    case UpdateStatus::updateAvailable:
    case UpdateStatus::downloaded:
    case UpdateStatus::installerOpened:
    case UpdateStatus::requiresAdministrator:
        return true;
    case UpdateStatus::current:
        break;
    }
    if (!latestVersion && !latestBuild) {
        return false;
    }
    if (const auto offered = effectiveLatestVersionMetadata(); offered && !offered->isActionable) {
        return false;
    }
    if (isOrderedSame(offeredVersionText(), comparableInstalledVersion())) {
        return true;
    }
    return latestBuild && isOrderedSame(*latestBuild, build);
}

bool AppInventoryItem::isHomebrewChannelItem() const {
    return updateChannel == UpdateChannel::homebrewCask ||
           updateChannel == UpdateChannel::homebrewFormula;
}

std::string AppInventoryItem::latestVersionDisplayText() const {
    if (!isPackageRow(*this) && !isHomebrewChannelItem() && !showsLatestVersion()) {
        return std::string(noOfferDisplayText);
    }
    if (!effectiveLatestVersionMetadata()) {
        return std::string(noOfferDisplayText);
    }
    std::string offered = text::trimmed(offeredVersionText());
    if (offered.empty() || offered == unknownVersionText) {
        return std::string(noOfferDisplayText);
    }
    return offered;
}

std::string AppInventoryItem::latestOrInstalledVersionText() const {
    if (std::string latest = latestVersionDisplayText(); latest != noOfferDisplayText) {
        return latest;
    }
    if (std::string installed = text::trimmed(comparableInstalledVersion());
        !installed.empty() && installed != noOfferDisplayText) {
        return installed;
    }
    return std::string(unknownVersionText);
}

// --- Installed version on the offer's axis ---

std::string AppInventoryItem::comparableInstalledVersion() const {
    if (isXcodeCommandLineToolsItem(*this) && !version.empty()) {
        return commandLineToolsDisplayVersion(version);
    }
    if (isPackageRow(*this)) {
        return version;
    }
    if (const CatalogUpdatePolicy catalogPolicy = effectiveCatalogUpdatePolicy();
        catalogPolicy.reviewedReleaseIdentity) {
        if (auto release =
                matchingInstalledRelease(*catalogPolicy.reviewedReleaseIdentity, *this)) {
            return release->releaseVersion;
        }
    }
    if (auto pair = macOSVersionPair(*this)) {
        return pair->first;
    }
    return comparableInstalledVersionText(bundleIdentifier, version, installedBuildOf(*this),
                                          view(latestVersion), view(latestBuild),
                                          effectiveVersionDisplayPolicy());
}

bool AppInventoryItem::hasSameInstalledAndLatestVersion() const {
    const std::string installed = text::trimmed(comparableInstalledVersion());
    const std::string offered = text::trimmed(offeredVersionText());
    if (installed.empty() || offered.empty() || installed == unknownVersionText ||
        offered == unknownVersionText || offered == noOfferDisplayText) {
        return false;
    }
    return isOrderedSame(installed, offered);
}

// --- Appcast checks ---

bool AppInventoryItem::skipsAppcastChecks() const {
    if (text::lowercased(bundleIdentifier) == fileUtilsBundleIdentifier) {
        // Only a genuine copy under that identifier has its feed checked.
        return !isVerifiedFileUtilsItem(*this);
    }
    if (isKagiReleaseCandidateFeedItem(*this)) {
        return false;
    }
    return suppressesAppcastChecks || isStagingBuild(*this) || matchesNoCheckedPublisherFeed(*this);
}

std::optional<std::string> AppInventoryItem::updateCheckErrorText() const {
    if (!updateCheckError) {
        return std::nullopt;
    }
    if (!suppressesAppcastChecks && !isStagingBuild(*this) &&
        !matchesNoCheckedPublisherFeed(*this)) {
        return updateCheckError;
    }
    for (const std::string_view prefix : staleAppcastErrorPrefixes) {
        if (updateCheckError->starts_with(prefix)) {
            return std::nullopt;
        }
    }
    return updateCheckError;
}

// --- App Store build suffixes ---

std::optional<ComparisonResult>
AppInventoryItem::compareAppStoreBuildSuffix(std::string_view offeredVersion) const {
    if (!isAppStoreDistributed() || isNativeMacApp(*this)) {
        return std::nullopt;
    }
    return appStoreBuildSuffixOrder(version, build, offeredVersion);
}

AppInventoryItem AppInventoryItem::reconcilingAppStoreBuildSuffix() const {
    if (!latestVersion) {
        return *this;
    }
    const auto order = compareAppStoreBuildSuffix(*latestVersion);
    if (!order || *order == ComparisonResult::orderedDescending) {
        return *this;
    }
    if (latestBuild && compareBuilds(*latestBuild, build) == ComparisonResult::orderedDescending) {
        return *this;
    }
    // The offer is the installed build written as a version: nothing to download.
    AppInventoryItem reconciled = *this;
    reconciled.updateStatus = UpdateStatus::appStoreManaged;
    reconciled.updateDownloadURL.reset();
    reconciled.downloadedUpdateURL.reset();
    reconciled.updateDownloadedAt.reset();
    reconciled.availableUpdateArtifacts.clear();
    reconciled.selectedArtifactArchitecture.reset();
    return reconciled;
}

bool AppInventoryItem::isAppStoreCatalogListingTrusted() const {
    if (source == Source::testFlight) {
        return true;
    }
    if ((source == Source::direct || source == Source::homebrew || source == Source::system) &&
        updateChannel != UpdateChannel::appStore) {
        return true;
    }
    // Exact after lower-casing: surrounding blanks are not removed.
    return !isOneOf(text::lowercased(bundleIdentifier), untrustedAppStoreListingBundleIdentifiers);
}

} // namespace veltrane
