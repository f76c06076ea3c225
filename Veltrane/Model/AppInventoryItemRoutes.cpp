// The route predicates of an inventory item: who owns its update (Homebrew, the application's own
// Sparkle updater, the publisher), which signature material vouches for it, and along which route
// the update reaches the Mac. Every rule is a pure function of the item and of the environment it
// is given; the publishers' own checks live with their owners.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Catalog/NestedInventoryRules.h"
#include "Veltrane/Catalog/SharedCatalogRules.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/PublisherDownloadURLAcceptance.h"
#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Packages/PackageRowRules.h"
#include "Veltrane/Plugins/EditorExtensionRules.h"
#include "Veltrane/Services/CompressedTar.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/ExpectedDigest.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/PublisherTrustRules.h"
#include "Veltrane/Updates/UpdateInstallerRules.h"
#include "Veltrane/Updates/VendorInstallRouteRules.h"
#include "Veltrane/Vendors/Adobe/AdobeRules.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioRules.h"
#include "Veltrane/Vendors/Maxon/MaxonRules.h"
#include "Veltrane/Vendors/Microsoft/MicrosoftRules.h"
#include "Veltrane/Vendors/Blackmagic/BlackmagicRules.h"
#include "Veltrane/Vendors/Boom3D/Boom3DRules.h"
#include "Veltrane/Vendors/Cascadeur/CascadeurRules.h"
#include "Veltrane/Vendors/Cisco/CiscoRules.h"
#include "Veltrane/Vendors/CleanMyMac/CleanMyMacRules.h"
#include "Veltrane/Vendors/CuaDriver/CuaDriverRules.h"
#include "Veltrane/Vendors/Discord/DiscordRules.h"
#include "Veltrane/Vendors/Dropbox/DropboxRules.h"
#include "Veltrane/Vendors/Figma/FigmaRules.h"
#include "Veltrane/Vendors/FileUtils/FileUtilsRules.h"
#include "Veltrane/Vendors/GoogleChrome/GoogleChromeRules.h"
#include "Veltrane/Vendors/Hermes/HermesRules.h"
#include "Veltrane/Vendors/Logitech/LogitechRules.h"
#include "Veltrane/Vendors/NetBird/NetBirdRules.h"
#include "Veltrane/Vendors/OpenWebStart/OpenWebStartRules.h"
#include "Veltrane/Vendors/PCloud/PCloudRules.h"
#include "Veltrane/Vendors/Paragon/ParagonRules.h"
#include "Veltrane/Vendors/QNAP/QNAPRules.h"
#include "Veltrane/Vendors/RealVNC/RealVNCRules.h"
#include "Veltrane/Vendors/SourceForge/SourceForgeRules.h"
#include "Veltrane/Vendors/Synology/SynologyRules.h"
#include "Veltrane/Vendors/TikTok/TikTokRules.h"
#include "Veltrane/Vendors/TinkerTool/TinkerToolRules.h"
#include "Veltrane/Vendors/Topaz/TopazRules.h"
#include "Veltrane/Vendors/VMware/VMwareRules.h"
#include "Veltrane/Vendors/Viber/ViberRules.h"
#include "Veltrane/Vendors/Warp/WarpRules.h"
#include "Veltrane/Vendors/ZeroTier/ZeroTierRules.h"
#include "Veltrane/Vendors/Zoom/ZoomRules.h"

namespace veltrane {

namespace {

using Channel = AppInventoryItem::UpdateChannel;
using SigningStatus = AppInventoryItem::SigningStatus;

// --- Applications the rules single out, by bundle identifier ---

constexpr std::string_view realVNCConnectBundleIdentifier = "com.realvnc.rvncconnect";
constexpr std::string_view cleanMyMac5BundleIdentifier = "com.macpaw.CleanMyMac5";
constexpr std::string_view logiTuneBundleIdentifier = "com.logitech.logitune";
constexpr std::string_view fileUtilsBundleIdentifier = "ag.zigz.FileUtils";
constexpr std::string_view yuzuBundleIdentifier = "com.yuzu-emu.yuzu";
constexpr std::string_view kerligBundleIdentifier = "com.electron.kerlig";
constexpr std::string_view daVinciResolveBundleIdentifier = "com.blackmagic-design.DaVinciResolve";
constexpr std::string_view netBirdBundleIdentifier = "io.netbird.client";
constexpr std::string_view qfinderBundleIdentifier = "qnap.com.qfinder";
constexpr std::string_view topazPhotoAIBundleIdentifier = "com.topazlabs.TopazPhotoAI";
constexpr std::string_view airExplorerBundleIdentifier = "com.airexplorer.air-explorer";
constexpr std::string_view skyGoBundleIdentifier = "com.bskyb.skygoplayer";
constexpr std::string_view chromeBundleIdentifier = "com.google.Chrome";
constexpr std::string_view oneDriveBundleIdentifier = "com.microsoft.OneDrive";
constexpr std::string_view zoomBundleIdentifier = "us.zoom.xos";
constexpr std::string_view cascadeurBundleIdentifier = "com.nekki.cascadeur";
constexpr std::string_view dropboxLowercasedBundleIdentifier = "com.getdropbox.dropbox";
constexpr std::string_view warpBundleIdentifier = "dev.warp.Warp-Stable";
constexpr std::string_view pCloudBundleIdentifier = "com.pcloud.pcloud.macos";
constexpr std::string_view captureOneBundleIdentifier = "com.captureone.captureone16";

// Background components of Logitech's software that share a cask with their host application but
// are never updated through it.
constexpr std::array<std::string_view, 2> logitechServiceComponentBundleIdentifiers = {
    "com.logi.optionsplus.driverhost",
    "com.logi.pluginservice",
};

// Applications that update themselves; compared after lower-casing.
constexpr std::array<std::string_view, 9> selfUpdatingBundleIdentifiers = {
    "com.adobe.acc.adobecreativecloud",
    "com.cisco.secureclient.gui",
    "com.logi.optionsplus",
    "com.logitech.logitune",
    "com.macpaw.cleanmymac4",
    "com.macpaw.cleanmymac5",
    "com.valvesoftware.steam",
    "com.captureone.captureone16",
    "pl.maketheweb.cleanshotx",
};

// Applications whose updates are always handed to their own updater; compared after lower-casing.
constexpr std::array<std::string_view, 2> handOffBundleIdentifiers = {
    "com.hnc.discord",
    "com.valvesoftware.steam",
};

// --- Configuration: fixed locations and publisher identities ---

constexpr std::string_view gitHubWebHost = "github.com";
// The hosts GitHub redirects release-asset downloads to.
constexpr std::array<std::string_view, 3> gitHubReleaseAssetHosts = {
    "objects.githubusercontent.com",
    "release-assets.githubusercontent.com",
    "github-releases.githubusercontent.com",
};
constexpr std::string_view sourceForgeDownloadHost = "downloads.sourceforge.net";
// Exact publisher package addresses are configuration the build supplies; an empty one accepts no
// address.
constexpr std::string_view airExplorerInstallerPackageURL = "";
constexpr std::string_view officialChromeStablePackageURL = "";
constexpr std::string_view tinkerToolBundleIdentifier = "com.bresink.system.tinkertool";

// The Apple team identifiers of the publishers the rules below trust by name. An empty value is a
// publisher whose identifier has not been confirmed yet: no signed copy matches it, so its
// applications get no publisher-specific route.
constexpr std::string_view tinkerToolPublisherTeamIdentifier = "";
constexpr std::string_view captureOnePublisherTeamIdentifier = "";

// Applications whose vendor-managed update the application drives by opening the application
// itself, once its copy is proven to be the publisher's.
struct VendorManagedHandOffPublisher {
    std::string_view lowercasedBundleIdentifier;
    std::string_view teamIdentifier;
    bool needsReviewedViberUpdate = false;
};
constexpr std::array<VendorManagedHandOffPublisher, 4> vendorManagedHandOffPublishers = {{
    {"com.use-focus.focus", ""},
    {"com.electron.ivpn-ui", ""},
    {"com.macpaw.cleanmymac5", ""},
    {"com.viber.osx", "", true},
}};

// The Command Line Tools row: the one nested Xcode package installed with administrator rights.
constexpr std::string_view commandLineToolsPackageID = "com.apple.pkg.CLTools_Executables";
constexpr std::string_view commandLineToolsInstalledPath = "/Library/Developer/CommandLineTools";

constexpr std::string_view realVNCIncompleteInstallationPrefix =
    "RealVNC installation is incomplete: ";
constexpr std::string_view figmaShipItProviderIdentifier = "local:figma-shipit";
// A Sparkle EdDSA signature is 64 bytes.
constexpr std::size_t sparkleEdDSASignatureLength = 64;

// --- Small helpers ---

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& values, std::string_view value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

using text::equalsIgnoringCase;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isBlank(const std::optional<std::string>& value) {
    return !hasNonBlankText(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

std::optional<std::string_view> view(const std::optional<std::string>& value) {
    return value ? std::optional<std::string_view>(*value) : std::nullopt;
}

std::string lowercasedExtension(const std::optional<URL>& url) {
    return url ? text::lowercased(url->pathExtension()) : std::string{};
}

std::string lowercasedHost(const URL& url) {
    const auto host = url.host();
    return host ? text::lowercased(*host) : std::string{};
}

bool isArchiveExtension(std::string_view extension) {
    return extension == "dmg" || extension == "zip" || extension == "7z";
}

bool isPackageExtension(std::string_view extension) {
    return extension == "pkg" || extension == "mpkg";
}

bool isSecure(const std::optional<URL>& url) {
    return url && isSecureWebURL(*url);
}

bool isValidOrManaged(SigningStatus status) {
    return status == SigningStatus::valid || status == SigningStatus::managed;
}

// Dotted versions of two to four runs of ASCII digits ("5.1", "1.8.7.2"). Only ASCII digits are
// accepted, since the text becomes part of a publisher's download location.
bool isDottedNumericVersion(std::string_view text) {
    std::size_t components = 0;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('.', start);
        const auto part =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (part.empty() ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        ++components;
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return components >= 2 && components <= 4;
}

// The reviewed Synology installer profiles ship with the Synology rules; without them no bundle
// identifier has a reviewed profile, and the Synology rows never apply.
bool hasReviewedSynologyInstallerProfile(std::string_view /*bundleIdentifier*/) {
    return false;
}

// The reviewed regional-publisher releases ship with publisher trust; without them no item is
// covered by one.
bool findsReviewedRegionalPublisherRelease(const AppInventoryItem& /*item*/,
                                           const std::optional<URL>& /*url*/) {
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers shared by the rules below (members would widen the item's interface for no caller).
// ---------------------------------------------------------------------------------------------

namespace {

bool isOwnApplication(const AppInventoryItem& item, const InventoryRuleEnvironment& environment) {
    return equalsIgnoringCase(item.bundleIdentifier, environment.ownBundleIdentifier);
}

bool isSelfUpdating(const AppInventoryItem& item) {
    return contains(selfUpdatingBundleIdentifiers, text::lowercased(item.bundleIdentifier));
}

bool isRealVNCConnect(const AppInventoryItem& item) {
    return equalsIgnoringCase(item.bundleIdentifier, realVNCConnectBundleIdentifier);
}

bool isCleanMyMac5(const AppInventoryItem& item) {
    return equalsIgnoringCase(item.bundleIdentifier, cleanMyMac5BundleIdentifier);
}

bool storedPolicySaysPackageManagerCannotInstall(const AppInventoryItem& item) {
    return item.catalogUpdatePolicy &&
           item.catalogUpdatePolicy->packageManagerCannotInstallAdvertisedVersion;
}

bool hasStoredBlackmagicOwnership(const AppInventoryItem& item) {
    return item.bundleIdentifier == daVinciResolveBundleIdentifier && item.catalogUpdatePolicy &&
           item.catalogUpdatePolicy->blackmagicInstaller.has_value();
}

bool isPythonRuntimeOffer(const AppInventoryItem& item) {
    if (!item.catalogUpdatePolicy) {
        return false;
    }
    const auto& policy = *item.catalogUpdatePolicy;
    return (item.isCatalogNestedItem() && policy.nestedItem &&
            policy.nestedItem->adapter == CatalogInventoryAdapter::python) ||
           policy.pythonRuntimeRelease.has_value();
}

// The offered file: the download location, or the downloaded file when there is no location.
const std::optional<URL>& offerFileURL(const AppInventoryItem& item) {
    return item.updateDownloadURL ? item.updateDownloadURL : item.downloadedUpdateURL;
}

bool hasPackageOffer(const AppInventoryItem& item) {
    return isPackageExtension(lowercasedExtension(offerFileURL(item)));
}

bool hasOfferOrDownloadedFile(const AppInventoryItem& item) {
    return item.updateDownloadURL || item.downloadedUpdateURL;
}

bool isAirExplorerInstallerPackage(const std::optional<URL>& url) {
    return url && !airExplorerInstallerPackageURL.empty() &&
           url->absoluteString() == airExplorerInstallerPackageURL;
}

// A signed Sparkle update with signature material that the team signature or the user's recorded
// trust vouches for; it takes the ordinary Sparkle route.
bool takesSignedSparkleRoute(const AppInventoryItem& item,
                             const InventoryRuleEnvironment& environment) {
    return item.hasSparkleSignatureMaterial() &&
           (item.hasValidTeamSignature() || item.hasUserTrustedInvalidSignature(environment));
}

// A Sparkle update of another application that no verified direct download covers: one of the
// three Sparkle routes applies.
bool isUndecidedSparkleUpdate(const AppInventoryItem& item,
                              const InventoryRuleEnvironment& environment) {
    return item.updateChannel == Channel::sparkle && !isOwnApplication(item, environment) &&
           item.hasAvailableUpdate(environment) && !item.hasVerifiedDirectDownload(environment);
}

bool assistedInstallationRequired(const AppInventoryItem& item,
                                  const InventoryRuleEnvironment& environment,
                                  bool countsTrustedSignedPackage) {
    if (item.bundleIdentifier == yuzuBundleIdentifier || item.isMajorVersionUpgrade()) {
        return true;
    }
    if (text::lowercased(item.bundleIdentifier) == kerligBundleIdentifier &&
        item.hasAvailableUpdate(environment)) {
        return true;
    }
    if (item.requiresAssistedInstall && !qualifiesAmazingSlowDownerDirectUpdate(item)) {
        return true;
    }
    if (item.updateArtifactNotarizationStatus == ArtifactNotarizationStatus::notNotarized) {
        return true;
    }
    if (item.hasDigestPinnedGitHubDownload() || item.hasUserTrustedInvalidSignature(environment)) {
        return true;
    }
    return countsTrustedSignedPackage && item.hasUserTrustedSignedPackage(environment);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Homebrew, Sparkle and signature predicates
// ---------------------------------------------------------------------------------------------

bool AppInventoryItem::isUntrackedHomebrewFormulaItem() const {
    return updateChannel == Channel::homebrewFormula &&
           !startsWith(path, identity_key::homebrewFormulaPathPrefix);
}

bool AppInventoryItem::hasReleaseNotes() const {
    return !isBlank(releaseNotesSummary) || releaseNotesURL.has_value();
}

bool AppInventoryItem::isHomebrewManaged() const {
    if (isRealVNCConnect(*this) || isDiscordSelfUpdatingItem(*this)) {
        return false;
    }
    if (contains(logitechServiceComponentBundleIdentifiers, bundleIdentifier)) {
        return false;
    }
    if (storedPolicySaysPackageManagerCannotInstall(*this)) {
        return false;
    }
    switch (updateChannel) {
    case Channel::homebrewCask:
        if (!homebrewCaskToken) {
            return false;
        }
        return confirmsHomebrewCaskInstallation || source == Source::homebrew;
    case Channel::homebrewFormula:
        return isHomebrewFormulaItem();
    default:
        return false;
    }
}

bool AppInventoryItem::isStrandedHomebrewCaskUpdate(
    const InventoryRuleEnvironment& environment) const {
    return storedPolicySaysPackageManagerCannotInstall(*this) && confirmsHomebrewCaskInstallation &&
           homebrewCaskToken.has_value() && !hasAutomaticInstallRoute(environment);
}

bool AppInventoryItem::hasValidTeamSignature() const {
    return isValidOrManaged(signingStatus) && !isBlank(teamIdentifier);
}

bool AppInventoryItem::hasSparkleSignatureMaterial() const {
    if (updateChannel != Channel::sparkle) {
        return false;
    }
    if (!isBlank(sparklePublicEDKey)) {
        return !isBlank(sparkleArchiveSignature);
    }
    if (!isBlank(sparklePublicDSAKey)) {
        return !isBlank(sparkleArchiveDSASignature);
    }
    return false;
}

bool AppInventoryItem::sparkleUpdateLacksVerification(
    const InventoryRuleEnvironment& environment) const {
    if (!isUndecidedSparkleUpdate(*this, environment)) {
        return false;
    }
    if (!hasSparkleSignatureMaterial()) {
        return true;
    }
    if (hasValidTeamSignature()) {
        return false;
    }
    return !hasUserTrustedInvalidSignature(environment);
}

bool AppInventoryItem::qualifiesForVerifiedSparkleDiskImageInstall(
    const InventoryRuleEnvironment& environment) const {
    if (equalsIgnoringCase(bundleIdentifier, fileUtilsBundleIdentifier)) {
        return false;
    }
    if (updateChannel != Channel::sparkle || !hasAvailableUpdate(environment)) {
        return false;
    }
    if (!isSecure(appcastURL)) {
        return false;
    }
    if (isOwnApplication(*this, environment) || source == Source::appStore ||
        !hasValidTeamSignature()) {
        return false;
    }
    if (requiresAssistedInstallation(environment) || isHomebrewManaged()) {
        return false;
    }
    if (isSelfUpdating(*this) || latestIsBetaRelease(environment)) {
        return false;
    }
    if (inferReleaseChannel(view(latestVersion), std::nullopt, std::nullopt,
                            AppReleaseChannel::stable) != AppReleaseChannel::stable ||
        !offeredUpdateRunsOnThisMac(environment)) {
        return false;
    }
    if (!isSecure(updateDownloadURL)) {
        return false;
    }
    if (const auto extension = lowercasedExtension(updateDownloadURL);
        extension != "dmg" && extension != "zip") {
        return false;
    }

    // The installed application's own updater must be Sparkle 2 and speak for this very bundle;
    // otherwise our reading of its keys says nothing about the update.
    const auto presentation = environment.nativeSparkleHostPresentation
                                  ? environment.nativeSparkleHostPresentation(*this)
                                  : std::nullopt;
    if (!presentation || !presentation->supportsSparkle2 ||
        presentation->identifier != bundleIdentifier) {
        return false;
    }

    if (!isBlank(sparklePublicEDKey)) {
        const auto hostKey = trimmedNonBlank(view(presentation->edKey));
        return hasSparkleSignatureMaterial() && hostKey &&
               *hostKey == text::trimmed(*sparklePublicEDKey);
    }
    if (sparkleUpdateLacksVerification(environment)) {
        // Nothing verifies the update: only an updater that would not verify it either may be
        // bypassed.
        return isBlank(presentation->edKey) && !presentation->hasLegacyKey &&
               !presentation->verifiesBeforeExtraction && !presentation->requiresSignedFeed;
    }
    return false;
}

bool AppInventoryItem::usesVerifiedSparkleDiskImageInstall(
    const InventoryRuleEnvironment& environment) const {
    return isUndecidedSparkleUpdate(*this, environment) &&
           !takesSignedSparkleRoute(*this, environment) &&
           qualifiesForVerifiedSparkleDiskImageInstall(environment);
}

bool AppInventoryItem::usesSparkleFrameworkInstall(
    const InventoryRuleEnvironment& environment) const {
    return isUndecidedSparkleUpdate(*this, environment) &&
           !takesSignedSparkleRoute(*this, environment) &&
           !qualifiesForVerifiedSparkleDiskImageInstall(environment);
}

bool AppInventoryItem::requiresAssistedInstallation(
    const InventoryRuleEnvironment& environment) const {
    return assistedInstallationRequired(*this, environment, true);
}

bool AppInventoryItem::requiresAssistedDirectInstallation(
    const InventoryRuleEnvironment& environment) const {
    return assistedInstallationRequired(*this, environment, false);
}

bool AppInventoryItem::latestIsBetaRelease(const InventoryRuleEnvironment& environment) const {
    if (!hasAvailableUpdate(environment) || gaAndBetaOffersMatch()) {
        return false;
    }
    if (latestVersionMetadata &&
        (latestVersionMetadata->releaseChannel == AppReleaseChannel::beta ||
         latestVersionMetadata->releaseChannel == AppReleaseChannel::releaseCandidate)) {
        return true;
    }
    if (!betaRelease) {
        return false;
    }
    const bool versionMatches =
        betaRelease->version && latestVersion && *betaRelease->version == *latestVersion;
    const bool buildMatches =
        betaRelease->build && latestBuild && *betaRelease->build == *latestBuild;
    const bool allPresent =
        betaRelease->version && betaRelease->build && latestVersion && latestBuild;
    return allPresent ? versionMatches && buildMatches : versionMatches || buildMatches;
}

std::optional<AppInventoryItem::InstalledVersionAheadOfHomebrewCask>
AppInventoryItem::installedVersionAheadOfHomebrewCask(
    const InventoryRuleEnvironment& /*environment*/) const {
    if (!confirmsHomebrewCaskInstallation || !homebrewCaskToken || homebrewCaskToken->empty() ||
        updateStatus != UpdateStatus::current) {
        return std::nullopt;
    }
    const auto trimmedCaskVersion =
        homebrewCaskVersion ? text::trimmed(*homebrewCaskVersion) : std::string{};
    if (trimmedCaskVersion.empty()) {
        return std::nullopt;
    }
    auto caskVersion = trimmedVersionBeforeComma(trimmedCaskVersion);

    std::string installed = text::trimmed(comparableInstalledVersion());
    if (installed.empty()) {
        const auto metadata = effectiveInstalledVersionMetadata();
        installed = metadata.marketingVersion ? text::trimmed(*metadata.marketingVersion) : "";
    }
    if (installed.empty()) {
        installed = text::trimmed(version);
    }
    if (installed.empty()) {
        installed = text::trimmed(build);
    }
    if (installed.empty() || AppVersionComparator::compare(installed, caskVersion) !=
                                 ComparisonResult::orderedDescending) {
        return std::nullopt;
    }

    // A real update beyond the installed copy is an ordinary update, not a cask left behind.
    if (const auto latest = effectiveLatestVersionMetadata(); latest && latest->marketingVersion) {
        const auto offered = text::trimmed(*latest->marketingVersion);
        if (!offered.empty() && AppVersionComparator::compare(offered, installed) ==
                                    ComparisonResult::orderedDescending) {
            return std::nullopt;
        }
    }
    return InstalledVersionAheadOfHomebrewCask{std::move(caskVersion), std::move(installed)};
}

// ---------------------------------------------------------------------------------------------
// Download and install-route rules
// ---------------------------------------------------------------------------------------------

bool AppInventoryItem::isGitHubReleaseAssetURL() const {
    if (!updateDownloadURL || !updateDownloadURL->scheme() ||
        text::lowercased(*updateDownloadURL->scheme()) != "https" ||
        lowercasedHost(*updateDownloadURL) != gitHubWebHost) {
        return false;
    }
    std::vector<std::string> parts;
    const auto fullPath = updateDownloadURL->path();
    std::size_t start = 0;
    while (start <= fullPath.size()) {
        const auto end = std::min(fullPath.find('/', start), fullPath.size());
        if (end > start) {
            parts.push_back(
                text::lowercased(std::string_view(fullPath).substr(start, end - start)));
        }
        start = end + 1;
    }
    // owner / repository / "releases" / "download" / tag / file, or
    // owner / repository / "releases" / "latest" / "download" / file.
    if (parts.size() <= 4 || parts[2] != "releases") {
        return false;
    }
    return parts[3] == "download" ||
           (parts.size() >= 6 && parts[3] == "latest" && parts[4] == "download");
}

bool AppInventoryItem::isUnverifiedGitHubReleaseAsset(
    const InventoryRuleEnvironment& /*environment*/) const {
    if (!isGitHubReleaseAssetURL()) {
        return false;
    }
    switch (updateChannel) {
    case Channel::sparkle:
        return false;
    case Channel::tauri: {
        const auto artifact = artifactForDownloadURL();
        if (!artifact || isBlank(artifact->vendorArchiveSignature)) {
            return true;
        }
        return artifact->disposition != UpdateArtifactDisposition::automatic;
    }
    case Channel::electron: {
        const auto artifact = artifactForDownloadURL();
        if (!artifact || !artifact->publisherChecksum) {
            return true;
        }
        return !startsWith(*artifact->publisherChecksum, "sha512:");
    }
    default:
        return true;
    }
}

bool AppInventoryItem::hasVerifiedDirectDownload(
    const InventoryRuleEnvironment& environment) const {
    if (bundleIdentifier == logiTuneBundleIdentifier) {
        return isLogiTunePublisherDownloadItem(*this, std::nullopt);
    }
    if (isCleanMyMac5(*this) && !isCleanMyMacPublisherArchive(*this, std::nullopt)) {
        return false;
    }
    if (isDiscordSelfUpdatingItem(*this) || !hasAvailableUpdate(environment)) {
        return false;
    }
    if (isOwnApplication(*this, environment)) {
        return false;
    }
    if (!isSecure(updateDownloadURL)) {
        return false;
    }
    if (!isArchiveExtension(lowercasedExtension(updateDownloadURL)) &&
        !isCompressedTarArchive(*updateDownloadURL)) {
        return false;
    }
    return offeredUpdateRunsOnThisMac(environment) && hasValidTeamSignature() &&
           normalizeSHA256Digest(view(expectedUpdateSHA256)).has_value();
}

bool AppInventoryItem::lacksVerifiedDirectDownload(
    const InventoryRuleEnvironment& environment) const {
    if (isCleanMyMac5(*this)) {
        return !isCleanMyMacPublisherArchive(*this, std::nullopt) && !isHomebrewManaged();
    }
    if (bundleIdentifier == logiTuneBundleIdentifier) {
        return !isLogiTunePublisherDownloadItem(*this, std::nullopt);
    }
    if (isSelfUpdating(*this)) {
        return !hasVerifiedDirectDownload(environment);
    }
    return false;
}

bool AppInventoryItem::hasSupportedUpdateDownload(
    const InventoryRuleEnvironment& /*environment*/) const {
    if (hasStoredBlackmagicOwnership(*this)) {
        return isDaVinciResolveStandardInstall(*this);
    }
    if (isCatalogPackageContainmentBlocked(*this)) {
        return false;
    }
    if (equalsIgnoringCase(bundleIdentifier, fileUtilsBundleIdentifier)) {
        // Only the publisher's own edition download, with a well-formed EdDSA signature and a
        // declared length, is a file the installers may take for this application.
        const auto signature = sparkleArchiveSignature
                                   ? base64Decoded(text::trimmed(*sparkleArchiveSignature))
                                   : std::nullopt;
        const bool verified = isVerifiedFileUtilsItem(*this) && updateChannel == Channel::sparkle &&
                              fileUtilsEdition && updateDownloadURL &&
                              isFileUtilsEditionDownload(*updateDownloadURL, *fileUtilsEdition) &&
                              signature && signature->size() == sparkleEdDSASignatureLength &&
                              sparkleArchiveLength && *sparkleArchiveLength >= 1;
        if (!verified) {
            return false;
        }
    }
    if (isRealVNCConnect(*this) || isDiscordSelfUpdatingItem(*this)) {
        return false;
    }
    if (isCleanMyMac5(*this)) {
        return isCleanMyMacPublisherArchive(*this, std::nullopt);
    }
    if (!updateDownloadURL) {
        return false;
    }
    if (isDirectTauriOrElectronArtifact(*this)) {
        return true;
    }
    const auto extension = lowercasedExtension(updateDownloadURL);
    return isArchiveExtension(extension) || isPackageExtension(extension) ||
           isCompressedTarArchive(*updateDownloadURL);
}

bool AppInventoryItem::canInstallDirectDownload(const InventoryRuleEnvironment& environment) const {
    if (!hasAvailableUpdate(environment) ||
        (updateChannel != Channel::direct && updateChannel != Channel::homebrewCask)) {
        return false;
    }
    if (effectiveCatalogUpdatePolicy().management ==
        CatalogUpdatePolicy::Management::vendorManaged) {
        return false;
    }
    if (!isBlank(teamIdentifier) || requiresAssistedInstallation(environment)) {
        return false;
    }
    if (isOwnApplication(*this, environment) || usesSparkleFrameworkInstall(environment) ||
        isHomebrewManaged() || requiresPackageInstallRoute(*this)) {
        return false;
    }
    const auto extension = lowercasedExtension(updateDownloadURL);
    return updateDownloadURL && (extension == "app" || extension == "dmg" || extension == "zip");
}

bool AppInventoryItem::hasPublisherPackageDownload(
    const InventoryRuleEnvironment& environment) const {
    if (isDaVinciResolveStandardInstall(*this)) {
        return true;
    }
    if (isRealVNCConnect(*this)) {
        return false;
    }
    if (bundleIdentifier == netBirdBundleIdentifier) {
        return !requiresAssistedDirectInstallation(environment) &&
               isNetBirdPublisherPackage(*this, std::nullopt);
    }
    if (requiresAssistedDirectInstallation(environment) ||
        isUnverifiedGitHubReleaseAsset(environment)) {
        return false;
    }
    if (!isValidOrManaged(signingStatus) || !normalizedTeamIdentifier(view(teamIdentifier))) {
        return false;
    }
    if (!isSecure(updateDownloadURL) ||
        !isPackageExtension(lowercasedExtension(updateDownloadURL)) ||
        !offeredUpdateRunsOnThisMac(environment)) {
        return false;
    }
    if (updateChannel == Channel::microsoftTeams && isMicrosoftTeamsItem(*this) && latestVersion) {
        return isMicrosoftTeamsPublisherPackage(*updateDownloadURL, *latestVersion);
    }
    if (isOneDrivePublisherPackage(*this) || isSynologyReviewedDownload(*this, std::nullopt) ||
        isZoomPublisherPackage(*this)) {
        return true;
    }
    if (findsReviewedRegionalPublisherRelease(*this, std::nullopt)) {
        if (environment.hostArchitecture == VeltraneArchitecture::x86_64) {
            return true;
        }
        return meetsReviewedMacOSCeilingQualification(*this, environment.hostArchitecture,
                                                      environment.macOSVersion);
    }
    if (isQfinderPublisherDownloadItem(*this, std::nullopt) ||
        isTopazPhotoAIPublisherPackage(*this, std::nullopt) ||
        isAirExplorerPublisherPackage(*this, std::nullopt)) {
        return true;
    }
    if (isPCloudDriveItem(*this)) {
        const auto version = latestVersion ? text::trimmed(*latestVersion) : std::string{};
        return isDottedNumericVersion(version) &&
               isPCloudPublisherPackage(*updateDownloadURL, version);
    }
    return false;
}

bool AppInventoryItem::hasAutomaticInstallRoute(const InventoryRuleEnvironment& environment) const {
    if (isDirectTauriOrElectronUpdate(*this) || usesVerifiedSparkleDiskImageInstall(environment)) {
        return true;
    }
    switch (updateChannel) {
    case Channel::microsoftAutoUpdate:
    case Channel::googleSoftwareUpdate:
    case Channel::adobeRemoteUpdateManager:
    case Channel::dockerDesktop:
        return true;
    default:
        break;
    }
    if (isOwnApplication(*this, environment) || !updateDownloadURL) {
        return false;
    }
    if (!hasSupportedUpdateDownload(environment) || !offeredUpdateRunsOnThisMac(environment)) {
        return false;
    }
    if (requiresPackageInstallRoute(*this) || hasPublisherPackageDownload(environment)) {
        return true;
    }
    if (requiresAssistedInstallation(environment)) {
        return normalizeSHA256Digest(view(expectedUpdateSHA256)).has_value() ||
               hasUserTrustedInvalidSignature(environment);
    }
    if (isPackageExtension(lowercasedExtension(updateDownloadURL))) {
        return false;
    }
    return hasValidTeamSignature();
}

bool AppInventoryItem::requiresUpdateHandOff(const InventoryRuleEnvironment& environment) const {
    if (isCleanMyMac5(*this) && !isHomebrewManaged()) {
        return !isCleanMyMacPublisherArchive(*this, std::nullopt);
    }
    if (bundleIdentifier == logiTuneBundleIdentifier && !isHomebrewManaged()) {
        return !isLogiTunePublisherDownloadItem(*this, std::nullopt);
    }
    if (isRealVNCConnect(*this) || isDiscordSelfUpdatingItem(*this)) {
        return true;
    }
    if (updateChannel == Channel::homebrewCask &&
        storedPolicySaysPackageManagerCannotInstall(*this)) {
        return homebrewCaskAutoUpdates && !hasSupportedUpdateDownload(environment);
    }
    if (isHomebrewManaged() || hasVerifiedDirectDownload(environment)) {
        return false;
    }
    if (usesSparkleFrameworkInstall(environment) || canInstallDirectDownload(environment) ||
        isSelfUpdating(*this)) {
        return true;
    }
    if (updateChannel == Channel::microsoftTeams && isMicrosoftTeamsItem(*this)) {
        if (!updateDownloadURL &&
            (updateStatus == UpdateStatus::selfManaged || hasAvailableUpdate(environment))) {
            return true;
        }
    } else if (updateChannel == Channel::tauri) {
        const auto artifact = artifactForDownloadURL();
        const bool automaticArtifact =
            artifact && artifact->disposition == UpdateArtifactDisposition::automatic;
        if (!automaticArtifact && !isDirectTauriOrElectronUpdate(*this)) {
            return true;
        }
    }
    if (hasAutomaticInstallRoute(environment)) {
        return false;
    }
    if (storedPolicySaysPackageManagerCannotInstall(*this)) {
        return false;
    }
    if (effectiveCatalogUpdatePolicy().management ==
            CatalogUpdatePolicy::Management::vendorManaged ||
        contains(handOffBundleIdentifiers, text::lowercased(bundleIdentifier))) {
        return true;
    }
    if ((updateChannel == Channel::direct || updateChannel == Channel::homebrewCask) &&
        homebrewCaskAutoUpdates && !confirmsHomebrewCaskInstallation) {
        return !hasSupportedUpdateDownload(environment);
    }
    return false;
}

bool AppInventoryItem::installsThroughPublisherPath(
    const InventoryRuleEnvironment& environment) const {
    if (isRealVNCConnect(*this)) {
        return false;
    }
    const bool oneDriveProductionFlag =
        equalsIgnoringCase(bundleIdentifier, oneDriveBundleIdentifier) ? isOneDriveProductionTier()
                                                                       : true;
    return usesPublisherInstallPath(oneDriveProductionFlag, environment);
}

bool AppInventoryItem::usesPublisherInstallPath(bool oneDriveProductionFlag,
                                                const InventoryRuleEnvironment& environment) const {
    if (hasStoredBlackmagicOwnership(*this)) {
        return isDaVinciResolveStandardInstall(*this);
    }
    if (isPythonRuntimeOffer(*this)) {
        return isVerifiedPythonLauncherOffer(*this);
    }
    if (isRealVNCConnect(*this)) {
        return false;
    }
    if (bundleIdentifier == qfinderBundleIdentifier) {
        return isQfinderPublisherDownloadItem(*this, std::nullopt);
    }
    if (bundleIdentifier == netBirdBundleIdentifier) {
        return isNetBirdPublisherPackage(*this, std::nullopt);
    }
    if (updateChannel == Channel::direct && hasReviewedSynologyInstallerProfile(bundleIdentifier) &&
        updateDownloadURL) {
        return isSynologyReviewedDownload(*this, std::nullopt);
    }
    if (bundleIdentifier == topazPhotoAIBundleIdentifier) {
        return isTopazPhotoAIPublisherPackage(*this, std::nullopt);
    }
    const bool packageOffer = hasPackageOffer(*this);
    if ((bundleIdentifier == airExplorerBundleIdentifier && packageOffer) ||
        isAirExplorerInstallerPackage(offerFileURL(*this))) {
        return hasPublisherPackageDownload(environment) &&
               isAirExplorerPublisherPackage(*this, std::nullopt);
    }
    if (bundleIdentifier == skyGoBundleIdentifier && packageOffer) {
        return hasPublisherPackageDownload(environment);
    }
    if (equalsIgnoringCase(bundleIdentifier, chromeBundleIdentifier) && packageOffer) {
        return isOfficialChromeStableDownload(*this);
    }
    if (equalsIgnoringCase(bundleIdentifier, oneDriveBundleIdentifier) && packageOffer) {
        return oneDriveProductionFlag && hasPublisherPackageDownload(environment);
    }
    switch (updateChannel) {
    case Channel::microsoftEdgeUpdater:
        return requiresPackageInstallRoute(*this);
    case Channel::googleSoftwareUpdate:
        return !hasOfferOrDownloadedFile(*this);
    case Channel::microsoftTeams:
        return hasPublisherPackageDownload(environment);
    default:
        break;
    }
    if (equalsIgnoringCase(bundleIdentifier, zoomBundleIdentifier) && packageOffer) {
        return hasPublisherPackageDownload(environment);
    }
    return true;
}

bool AppInventoryItem::isAcceptedPublisherDownloadURL(
    const URL& url, const InventoryRuleEnvironment& environment) const {
    if (hasStoredBlackmagicOwnership(*this)) {
        return resolveDaVinciResolveDownload(url, *catalogUpdatePolicy->blackmagicInstaller);
    }
    if (isPythonRuntimeOffer(*this)) {
        const auto& release = catalogUpdatePolicy->pythonRuntimeRelease;
        return isVerifiedPythonLauncherOffer(*this) && release && release->installerURL &&
               *release->installerURL == url;
    }
    if (bundleIdentifier == cascadeurBundleIdentifier) {
        return isCascadeurPublisherDownloadItem(*this) && updateDownloadURL &&
               *updateDownloadURL == url;
    }
    if (text::lowercased(bundleIdentifier) == dropboxLowercasedBundleIdentifier &&
        updateChannel == Channel::direct) {
        return isDropboxPublisherInstaller(*this, url);
    }
    if (isCleanMyMac5(*this) && !isHomebrewManaged()) {
        return isCleanMyMacPublisherArchive(*this, url);
    }
    if (bundleIdentifier == tinkerToolBundleIdentifier && updateChannel == Channel::direct) {
        return !tinkerToolPublisherTeamIdentifier.empty() &&
               teamIdentifier == tinkerToolPublisherTeamIdentifier &&
               isTinkerToolPublisherDownload(url);
    }
    if (bundleIdentifier == logiTuneBundleIdentifier) {
        return isLogiTunePublisherDownloadItem(*this, url);
    }
    const bool oneDriveProductionFlag =
        equalsIgnoringCase(bundleIdentifier, oneDriveBundleIdentifier) ? isOneDriveProductionTier()
                                                                       : true;
    return isAcceptedGeneralPublisherURL(url, oneDriveProductionFlag, *this, environment);
}

bool isAcceptedGeneralPublisherURL(const URL& url, bool oneDriveProductionFlag,
                                   const AppInventoryItem& item,
                                   const InventoryRuleEnvironment& environment) {
    const auto& identifier = item.bundleIdentifier;
    if (isRealVNCConnect(item) || !isSecureWebURL(url)) {
        return false;
    }
    if (item.updateChannel == Channel::direct && hasReviewedSynologyInstallerProfile(identifier)) {
        return isSynologyReviewedDownload(item, url);
    }
    if (identifier == topazPhotoAIBundleIdentifier) {
        return isTopazPhotoAIPublisherPackage(item, url);
    }
    if (identifier == netBirdBundleIdentifier) {
        return isNetBirdPublisherDownloadURL(item, url);
    }
    // The fixed installer package belongs to Air Explorer alone: offered or reached for any other
    // item, the Air Explorer check decides, and it fails.
    if (identifier == airExplorerBundleIdentifier ||
        isAirExplorerInstallerPackage(offerFileURL(item)) || isAirExplorerInstallerPackage(url)) {
        return item.hasPublisherPackageDownload(environment) &&
               isAirExplorerPublisherPackage(item, url);
    }
    const bool packageOffer = hasPackageOffer(item);
    if (identifier == skyGoBundleIdentifier && packageOffer) {
        return item.hasPublisherPackageDownload(environment) &&
               findsReviewedRegionalPublisherRelease(item, url);
    }
    if (item.updateChannel == Channel::microsoftTeams) {
        return isMicrosoftTeamsItem(item) && item.latestVersion &&
               isMicrosoftTeamsPublisherPackage(url, *item.latestVersion);
    }
    if (equalsIgnoringCase(identifier, oneDriveBundleIdentifier) && packageOffer) {
        return oneDriveProductionFlag && item.hasPublisherPackageDownload(environment) &&
               item.latestVersion && isOneDrivePublisherPackageURL(url, *item.latestVersion);
    }
    if (item.updateChannel == Channel::microsoftEdgeUpdater) {
        const auto channel = microsoftEdgeReleaseChannel(text::lowercased(identifier));
        return channel && item.latestVersion &&
               isMicrosoftEdgePublisherPackageURL(url, *item.latestVersion, *channel);
    }
    if (equalsIgnoringCase(identifier, warpBundleIdentifier) && hasOfferOrDownloadedFile(item)) {
        return isWarpItem(item) && item.latestVersion &&
               isWarpPublisherDownloadURL(url, item.latestVersion);
    }
    if (isFigmaItem(item) && item.latestVersionMetadata &&
        item.latestVersionMetadata->catalogEvidenceOrigin &&
        item.latestVersionMetadata->catalogEvidenceOrigin->providerIdentifiers.contains(
            std::string(figmaShipItProviderIdentifier)) &&
        hasOfferOrDownloadedFile(item)) {
        return item.latestVersion && isFigmaPublisherDownloadURL(url, *item.latestVersion);
    }
    if (equalsIgnoringCase(identifier, chromeBundleIdentifier) && packageOffer) {
        return isOfficialChromeStableDownload(item) && !officialChromeStablePackageURL.empty() &&
               url.absoluteString() == officialChromeStablePackageURL;
    }
    if (item.updateChannel == Channel::googleSoftwareUpdate && hasOfferOrDownloadedFile(item)) {
        return false;
    }
    if (equalsIgnoringCase(identifier, zoomBundleIdentifier) && packageOffer) {
        if (!item.hasPublisherPackageDownload(environment) || !item.latestVersion) {
            return false;
        }
        const auto urlVersion = zoomPackageURLVersion(url);
        return urlVersion && equalsIgnoringCase(*urlVersion, *item.latestVersion);
    }
    if (equalsIgnoringCase(identifier, pCloudBundleIdentifier) && packageOffer) {
        return item.hasPublisherPackageDownload(environment) && item.latestVersion &&
               isPCloudPublisherPackage(url, *item.latestVersion);
    }
    switch (catalogDownloadURLDecision(item, url)) {
    case CatalogDownloadURLDecision::yes:
        return true;
    case CatalogDownloadURLDecision::no:
        return false;
    case CatalogDownloadURLDecision::open:
        break;
    }
    if (!item.hasUserTrustedInvalidSignature(environment)) {
        return true;
    }

    // The user trusted a copy whose signature is invalid: only the offer's own host (or the hosts
    // its release service redirects to) may serve the file.
    if (!item.updateDownloadURL) {
        return false;
    }
    const auto& offer = *item.updateDownloadURL;
    const auto offerHost = lowercasedHost(offer);
    if (offerHost == sourceForgeDownloadHost) {
        return isSourceForgeMirrorDownload(url, offer, item.expectedUpdateSHA256);
    }
    const auto urlHost = lowercasedHost(url);
    if (!offerHost.empty() && offerHost == urlHost) {
        return true;
    }
    return item.isGitHubReleaseAssetURL() && contains(gitHubReleaseAssetHosts, urlHost);
}

// ---------------------------------------------------------------------------------------------
// In-app update support and Homebrew cask install paths
// ---------------------------------------------------------------------------------------------

bool AppInventoryItem::supportsInAppInstall(const InventoryRuleEnvironment& environment) const {
    if (isReviewedAndroidComponentItem(*this) || isObsidianNativeUpdateCandidate(*this)) {
        return true;
    }
    if (isRealVNCConnect(*this)) {
        if (hasNewerRealVNCConnectRelease(*this)) {
            return true;
        }
        return isRealVNCConnectItem(*this) && updateInstallError &&
               startsWith(*updateInstallError, realVNCIncompleteInstallationPrefix);
    }
    if (isDiscordSelfUpdatingItem(*this)) {
        return isDiscordUpdateNewer(*this);
    }
    if (isOpenWebStartUnattendedInstallAvailable(*this) || isReviewedVMwareFusionItem(*this) ||
        isParagonNTFSInstallerOpenedItem(*this) || hasCuaDriverInPlaceUpdate(*this) ||
        isTikTokLiveStudioPublisherItem(*this)) {
        return true;
    }
    if (!hasAvailableUpdate(environment) || !requiresUpdateHandOff(environment)) {
        return false;
    }

    const auto policy = effectiveCatalogUpdatePolicy();
    const auto lowercasedIdentifier = text::lowercased(bundleIdentifier);
    const auto publisher = std::find_if(
        vendorManagedHandOffPublishers.begin(), vendorManagedHandOffPublishers.end(),
        [&](const auto& row) { return row.lowercasedBundleIdentifier == lowercasedIdentifier; });
    if (publisher != vendorManagedHandOffPublishers.end() &&
        (!publisher->needsReviewedViberUpdate || hasReviewedViberUpdate(*this))) {
        return policy.management == CatalogUpdatePolicy::Management::vendorManaged &&
               policy.vendorAction == CatalogUpdatePolicy::VendorAction::openApplication &&
               hasValidTeamSignature() && !publisher->teamIdentifier.empty() &&
               equalsIgnoringCase(*teamIdentifier, publisher->teamIdentifier);
    }
    if (equalsIgnoringCase(bundleIdentifier, captureOneBundleIdentifier)) {
        return !captureOnePublisherTeamIdentifier.empty() && teamIdentifier &&
               equalsIgnoringCase(*teamIdentifier, captureOnePublisherTeamIdentifier) &&
               isValidOrManaged(signingStatus);
    }
    if (policy.vendorAction == CatalogUpdatePolicy::VendorAction::openNativeAccess ||
        policy.vendorAction == CatalogUpdatePolicy::VendorAction::openIZotopeProductPortal) {
        return isValidOrManaged(signingStatus);
    }
    if (usesSparkleFrameworkInstall(environment)) {
        return hasValidTeamSignature() && isSecure(updateDownloadURL);
    }
    if (updateChannel == Channel::microsoftTeams) {
        if (isMicrosoftTeamsItem(*this) && !hasPublisherPackageDownload(environment)) {
            return true;
        }
    } else if (updateChannel == Channel::tauri) {
        if (!hasValidTeamSignature()) {
            return false;
        }
        return std::any_of(availableUpdateArtifacts.begin(), availableUpdateArtifacts.end(),
                           [](const UpdateArtifact& artifact) {
                               return artifact.disposition ==
                                          UpdateArtifactDisposition::vendorManaged &&
                                      !isBlank(artifact.vendorArchiveSignature) &&
                                      isSecure(artifact.downloadURL);
                           });
    }
    if (isHermesAgentItem(*this) || isCiscoSecureClientItem(*this) ||
        isLogiOptionsPlusItem(*this)) {
        return true;
    }
    return isBoom3DItem(*this);
}

bool AppInventoryItem::isAdministratorInstalledVendorPackage() const {
    if (catalogUpdatePolicy && catalogUpdatePolicy->nestedItem) {
        const auto& nested = *catalogUpdatePolicy->nestedItem;
        if (nested.adapter == CatalogInventoryAdapter::xcode &&
            nested.packageID == commandLineToolsPackageID &&
            nested.installedPath == commandLineToolsInstalledPath) {
            return true;
        }
    }
    return isMaxonCinema4DItem(*this) || isZeroTierItem(*this);
}

bool AppInventoryItem::canUpdateThroughHomebrewCask() const {
    return !contains(logitechServiceComponentBundleIdentifiers, bundleIdentifier) &&
           !storedPolicySaysPackageManagerCannotInstall(*this) &&
           updateChannel == Channel::homebrewCask && homebrewCaskToken.has_value() &&
           confirmsHomebrewCaskInstallation;
}

bool AppInventoryItem::canUpdateHomebrewCaskByDirectDownload(
    const InventoryRuleEnvironment& environment) const {
    return canUpdateThroughHomebrewCask() && isSecure(updateDownloadURL) &&
           !requiresAssistedInstallation(environment) && isValidOrManaged(signingStatus) &&
           !isBlank(teamIdentifier);
}

bool AppInventoryItem::canInstallHomebrewCaskUpdateDirectly(
    const InventoryRuleEnvironment& environment) const {
    // Microsoft Office applications with a confirmed cask are updated through that cask only.
    if (source != Source::appStore &&
        isMicrosoftOfficeBundleIdentifier(text::lowercased(bundleIdentifier)) &&
        confirmsHomebrewCaskInstallation && !isBlank(homebrewCaskToken)) {
        return false;
    }
    return canUpdateHomebrewCaskByDirectDownload(environment);
}

} // namespace veltrane
