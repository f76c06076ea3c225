#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "Veltrane/AppStore/AppStoreItemRules.h"
#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Catalog/NestedInventoryRules.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ApplicationReleasePreference.h"
#include "Veltrane/Model/CatalogUpdatePolicyRules.h"
#include "Veltrane/Model/MacAppStoreURL.h"
#include "Veltrane/Model/PreferenceKeys.h"
#include "Veltrane/Model/VersionAxis.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Packages/ComposerVersion.h"
#include "Veltrane/Packages/GoPackageVersion.h"
#include "Veltrane/Packages/NPMVersion.h"
#include "Veltrane/Packages/PythonPackageVersion.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/PublisherTrustRules.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioRules.h"
#include "Veltrane/Vendors/Discord/DiscordRules.h"
#include "Veltrane/Vendors/EdenForgejo/EdenForgejoRules.h"
#include "Veltrane/Vendors/FuseT/FuseTRules.h"
#include "Veltrane/Vendors/Hermes/HermesRules.h"
#include "Veltrane/Vendors/Parsec/ParsecRules.h"
#include "Veltrane/Vendors/QNAP/QNAPRules.h"
#include "Veltrane/Vendors/RealVNC/RealVNCRules.h"

namespace veltrane {

namespace {

using Source = AppInventoryItem::Source;
using UpdateStatus = AppInventoryItem::UpdateStatus;
using UpdateChannel = AppInventoryItem::UpdateChannel;

// The application's own staging builds (lower case) never offer an update to themselves.
constexpr std::array<std::string_view, 2> ownStagingBundleIdentifiers = {
    "com.zantiva-technologies.veltrane.staging",
    "com.zantiva-technologies.veltrane.staging.ui",
};

constexpr std::string_view fxFactoryBundleIdentifier = "com.fxfactory.FxFactory"; // exact
constexpr std::string_view braveBundleIdentifier = "com.brave.Browser";           // any case
// A release of the FUSE file-system server that must not be offered over.
constexpr std::string_view fuseTBlockedServerVersion = "0.1.3";
// What the RealVNC installer writes into the install error when it stopped halfway.
constexpr std::string_view realVNCIncompleteInstallationPrefix =
    "RealVNC installation is incomplete: ";

constexpr std::string_view appleSiliconRequiredReason =
    "This version requires an Apple silicon Mac";
constexpr std::string_view newerMacOSRequiredReason = "This version requires a newer macOS";
constexpr std::string_view arm64ArchitectureName = "arm64";

// `updateAvailable`, `downloaded` and `requiresAdministrator` mean a source offers an update.
bool isOfferingStatus(UpdateStatus status) {
    return status == UpdateStatus::updateAvailable || status == UpdateStatus::downloaded ||
           status == UpdateStatus::requiresAdministrator;
}

bool isAppStoreItem(const AppInventoryItem& item) {
    return item.source == Source::appStore ||
           (item.source != Source::testFlight && item.updateChannel == UpdateChannel::appStore);
}

bool isAllASCIIDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Parsec's internal build numbering ("150-93", "150-93b"), which its own updater handles.
bool isParsecBuildNumberVersion(std::string_view version) {
    const auto dash = version.find('-');
    if (dash == std::string_view::npos || !isAllASCIIDigits(version.substr(0, dash))) {
        return false;
    }
    const std::string_view rest = version.substr(dash + 1);
    const auto letters =
        std::find_if(rest.begin(), rest.end(), [](char c) { return c < '0' || c > '9'; });
    const auto digitCount = static_cast<std::size_t>(letters - rest.begin());
    if (digitCount == 0) {
        return false;
    }
    return std::all_of(letters, rest.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool goToolRowHasUpdate(const AppInventoryItem& item) {
    const auto& metadata = item.installedVersionMetadata;
    if (!metadata || !metadata->goPackage || !metadata->goPackage->sourceQualified) {
        return false;
    }
    if (item.updateCheckError || item.updateStatus != UpdateStatus::updateAvailable ||
        !item.latestVersion) {
        return false;
    }
    const auto latest = GoPackageVersion::parse(*item.latestVersion);
    const auto installed = GoPackageVersion::parse(item.version);
    return latest && installed && *installed < *latest;
}

bool pythonPackageRowHasUpdate(const AppInventoryItem& item) {
    if (item.updateCheckError || !item.latestVersion) {
        return false;
    }
    const auto latest = PythonPackageVersion::parse(*item.latestVersion);
    const auto installed = PythonPackageVersion::parse(item.version);
    if (!latest || !installed || !(*installed < *latest)) {
        return false;
    }
    return item.updateStatus == UpdateStatus::updateAvailable ||
           item.updateStatus == UpdateStatus::downloaded;
}

// npm global packages and Cargo crates: a failed check does not hide an offer already known.
bool semanticVersionRowHasUpdate(const AppInventoryItem& item) {
    if (item.updateStatus != UpdateStatus::updateAvailable || !item.latestVersion) {
        return false;
    }
    const auto latest = NPMVersion::parse(*item.latestVersion);
    const auto installed = NPMVersion::parse(item.version);
    return latest && installed && *installed < *latest;
}

// The components as written, so that 1.2.0 is newer than 1.2 (Composer treats them apart).
std::optional<std::vector<std::int64_t>> writtenComposerComponents(std::string_view text) {
    const auto parsed = parseComposerVersion(text);
    if (!parsed) {
        return std::nullopt;
    }
    const auto count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '.')) + 1;
    return std::vector<std::int64_t>(parsed->begin(),
                                     parsed->begin() + static_cast<std::ptrdiff_t>(count));
}

bool composerRowHasUpdate(const AppInventoryItem& item) {
    if (item.updateCheckError || item.updateStatus != UpdateStatus::updateAvailable ||
        !item.latestVersion) {
        return false;
    }
    const auto latest = writtenComposerComponents(*item.latestVersion);
    const auto installed = writtenComposerComponents(item.version);
    return latest && installed && isNewerComposerVersion(*latest, *installed);
}

// `text` is `version`, ".", and a calendar date.
bool isVersionFollowedByCalendarDate(std::string_view text, std::string_view version) {
    if (text.size() <= version.size() + 1 || !text.starts_with(version) ||
        text[version.size()] != '.') {
        return false;
    }
    return isCalendarDateVersion(text.substr(version.size() + 1));
}

// FxFactory writes its builds as the version and a release date. When the offer is the installed
// version in that form, an installed build not in that form cannot be ordered against it.
bool fxFactoryRefusesOffer(const AppInventoryItem& item) {
    if (item.bundleIdentifier != fxFactoryBundleIdentifier || !item.latestVersion ||
        !item.latestBuild) {
        return false;
    }
    if (!isVersionFollowedByCalendarDate(*item.latestBuild, *item.latestVersion) ||
        AppVersionComparator::compare(*item.latestVersion, item.version) !=
            ComparisonResult::orderedSame) {
        return false;
    }
    return !isVersionFollowedByCalendarDate(item.build, item.version);
}

// The App Store decision for App Store-distributed items, once a status offers an update.
bool appStoreItemHasUpdate(const AppInventoryItem& item) {
    if (!item.gaRelease) {
        return false;
    }
    if (item.gaRelease->evidenceSource != AppReleaseEvidenceSource::appStoreInstalledUpdate &&
        !hasNewerAppleListing(item)) {
        return false;
    }
    if (!item.gaRelease->version) {
        return true;
    }
    return AppVersionComparator::compare(*item.gaRelease->version, item.version) !=
           ComparisonResult::orderedAscending;
}

bool reviewedReleaseHasUpdate(const ReviewedReleaseIdentityPolicy& policy,
                              const AppInventoryItem& item) {
    if (!lookup(item, policy)) {
        return false;
    }
    const auto installed = matchingInstalledRelease(policy, item);
    return installed &&
           AppVersionComparator::compare(policy.targetReleaseVersion, installed->releaseVersion) ==
               ComparisonResult::orderedDescending;
}

// Brave writes its version with and without the Chromium major in front ("130.1.70.123" for
// "1.70.123"); both are normalised before they are compared. None when either does not normalise.
std::optional<bool> braveHasUpdate(const AppInventoryItem& item) {
    const auto latest = numericVersionComponents(*item.latestVersion);
    const auto installed = numericVersionComponents(item.version);
    if (!latest || !installed) {
        return std::nullopt;
    }
    switch (AppVersionComparator::compare(*latest, *installed)) {
    case ComparisonResult::orderedDescending:
        return true;
    case ComparisonResult::orderedAscending:
        return false;
    case ComparisonResult::orderedSame:
        break;
    }
    if (!item.latestBuild || item.latestBuild->empty() || item.build.empty()) {
        return false;
    }
    const auto buildOrder =
        AppVersionComparator::compareVersionAndBuildParts(*item.latestBuild, item.build)
            .value_or(
                AppVersionComparator::compareNumericComponents(*item.latestBuild, item.build));
    return buildOrder == ComparisonResult::orderedDescending;
}

bool isOwnStagingBuild(const AppInventoryItem& item) {
    const std::string identifier = text::lowercased(item.bundleIdentifier);
    return std::find(ownStagingBundleIdentifiers.begin(), ownStagingBundleIdentifiers.end(),
                     identifier) != ownStagingBundleIdentifiers.end();
}

bool includesBetaUpdates(const InventoryRuleEnvironment& environment) {
    return environment.defaults != nullptr ? includeBetaUpdates(*environment.defaults)
                                           : includeBetaUpdatesDefault;
}

} // namespace

bool AppInventoryItem::hasAvailableUpdate(const InventoryRuleEnvironment& environment) const {
    // A. Package rows are decided by their own version rules alone.
    if (isGoToolRow()) {
        return goToolRowHasUpdate(*this);
    }
    if (isPythonPackageRow()) {
        return pythonPackageRowHasUpdate(*this);
    }
    if (isParsecItem(*this) &&
        (isParsecBuildNumberVersion(version) ||
         (installedVersionMetadata && !installedVersionMetadata->isActionable))) {
        return false;
    }
    if (isCargoPackage()) {
        return semanticVersionRowHasUpdate(*this);
    }
    if (isComposerGlobalPackage()) {
        return composerRowHasUpdate(*this);
    }
    if (isNPMGlobalPackage()) {
        return semanticVersionRowHasUpdate(*this);
    }

    // B. Vetoes.
    if (isCatalogPackageContainmentBlocked(*this)) {
        return false;
    }
    if (appStoreUpdateIncompatibilityReason(environment)) {
        return false;
    }
    if (isFuseTFSKitServer(bundleIdentifier, teamIdentifier.value_or(std::string()),
                           signingStatus) &&
        version == fuseTBlockedServerVersion) {
        return false;
    }
    if (storedApplicationReleasePreference(*this, environment) ==
        ApplicationReleasePreference::stable) {
        const auto latestMetadata = effectiveLatestVersionMetadata();
        if (latestMetadata && isPrerelease(latestMetadata->releaseChannel)) {
            return false;
        }
    }
    if (source == Source::testFlight || isOwnStagingBuild(*this)) {
        return false;
    }

    // C. Publisher special cases, some of which apply whatever the status says.
    if (isAndroidStudioApplicationItem(*this)) {
        return isOfferingStatus(updateStatus) &&
               compareAndroidStudioBuilds(build, latestBuild.value_or(std::string())) ==
                   AndroidStudioBuildComparison::newer;
    }
    if (fxFactoryRefusesOffer(*this)) {
        return false;
    }
    if (needsQfinderInstallationRepair(*this)) {
        return true;
    }
    if (isRealVNCConnectItem(*this) && updateInstallError &&
        updateInstallError->starts_with(realVNCIncompleteInstallationPrefix)) {
        return true;
    }

    // D. Catalog policy gates.
    const CatalogUpdatePolicy policy = effectiveCatalogUpdatePolicy();
    if (policy.edenForgejoInstall && !matchingInstalledRelease(*policy.edenForgejoInstall, *this)) {
        return false;
    }
    if (!allowsOfferedReleaseChannel(policy, *this, includesBetaUpdates(environment),
                                     environment)) {
        return false;
    }
    if (policy.reviewedRepositoryRecognition &&
        !matchingInstalledRelease(*policy.reviewedRepositoryRecognition, *this)) {
        return false;
    }
    if (isDiscordUpdateNewer(*this)) {
        return true;
    }

    // E. Nothing below offers what no source reported.
    if (!isOfferingStatus(updateStatus)) {
        return false;
    }

    // F. Decisions by kind.
    if (isAppleSystemApplication(*this)) {
        return appleSystemItemHasUpdate(*this);
    }
    if (isXcodeCommandLineToolsItem(*this)) {
        return updateCheckedAt && !updateCheckError && latestVersion &&
               isValidCatalogVersionString(*latestVersion);
    }
    if (isHermesAgentItem(*this) && updateInstallError) {
        return true;
    }
    if (isAppStoreDistributed()) {
        return appStoreItemHasUpdate(*this);
    }
    if (policy.reviewedReleaseIdentity) {
        return reviewedReleaseHasUpdate(*policy.reviewedReleaseIdentity, *this);
    }
    if (latestVersion &&
        text::lowercased(bundleIdentifier) == text::lowercased(braveBundleIdentifier)) {
        if (const auto decided = braveHasUpdate(*this)) {
            return *decided;
        }
    }
    const std::string& installedBuild = installedVersionMetadata && installedVersionMetadata->build
                                            ? *installedVersionMetadata->build
                                            : build;
    if (isSameVersionNewerBuild(bundleIdentifier, version, installedBuild, latestVersion,
                                latestBuild, effectiveVersionDisplayPolicy())) {
        return true;
    }
    return !hasSameInstalledAndLatestVersion();
}

std::optional<std::string> AppInventoryItem::appStoreUpdateIncompatibilityReason(
    const InventoryRuleEnvironment& environment) const {
    return appStoreUpdateIncompatibilityReasonOnHost(environment.hostArchitecture,
                                                     environment.macOSVersion);
}

std::optional<std::string>
AppInventoryItem::appStoreUpdateIncompatibilityReasonOnHost(VeltraneArchitecture hostArchitecture,
                                                            std::string_view systemVersion) const {
    if (!isAppStoreItem(*this) || !latestVersionMetadata) {
        return std::nullopt;
    }
    std::optional<std::string> offeredVersion = latestVersion;
    if (!offeredVersion && gaRelease) {
        offeredVersion = gaRelease->version;
    }
    // The evidence counts only for the version it was read for.
    if (latestVersionMetadata->marketingVersion != offeredVersion) {
        return std::nullopt;
    }
    const auto& evidence = latestVersionMetadata->compatibilityEvidence;
    if (!evidence || evidence->isCompatible(systemVersion, hostArchitecture)) {
        return std::nullopt;
    }
    const bool armOnly = evidence->supportedArchitectures.size() == 1 &&
                         evidence->supportedArchitectures.front() == arm64ArchitectureName;
    if (hostArchitecture == VeltraneArchitecture::x86_64 && armOnly) {
        return localized(appleSiliconRequiredReason);
    }
    return localized(newerMacOSRequiredReason);
}

std::optional<URL> AppInventoryItem::appStorePageURL() const {
    // A TestFlight build on the App Store channel has a store page too.
    if ((source != Source::appStore && updateChannel != UpdateChannel::appStore) || !homepageURL) {
        return std::nullopt;
    }
    return macAppStoreURLForWebPage(*homepageURL);
}

} // namespace veltrane
