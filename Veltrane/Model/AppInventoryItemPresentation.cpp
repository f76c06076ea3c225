#include "Veltrane/Model/AppInventoryItemPresentation.h"

#include <string_view>

#include "Veltrane/AppStore/AppStoreItemRules.h"
#include "Veltrane/Model/CatalogInventoryAdapter.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/UpdateInstallerRules.h"
#include "Veltrane/Updates/VendorInstallRouteRules.h"
#include "Veltrane/Vendors/Adobe/AdobeRules.h"
#include "Veltrane/Vendors/Blackmagic/BlackmagicRules.h"
#include "Veltrane/Vendors/Discord/DiscordRules.h"
#include "Veltrane/Vendors/Parsec/ParsecRules.h"

namespace veltrane {

using Source = AppInventoryItem::Source;
using SigningStatus = AppInventoryItem::SigningStatus;
using UpdateChannel = AppInventoryItem::UpdateChannel;
using UpdateStatus = AppInventoryItem::UpdateStatus;

std::string localizedTitle(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::current:
        return localized("Current");
    case UpdateStatus::updateAvailable:
        return localized("Update Available");
    case UpdateStatus::downloaded:
        return localized("Downloaded");
    case UpdateStatus::installed:
        return localized("Installed");
    case UpdateStatus::installerOpened:
        return localized("Installer Opened");
    case UpdateStatus::unknown:
        // Nothing checks these rows automatically, so they read as manual rather than unknown.
        return localized("Manual");
    case UpdateStatus::appStoreManaged:
        return localized("App Store Managed");
    case UpdateStatus::systemManaged:
        return localized("Managed by macOS");
    case UpdateStatus::selfManaged:
        return localized("Self-Managed");
    case UpdateStatus::unsupported:
        return localized("Unsupported");
    case UpdateStatus::discontinued:
        return localized("Discontinued");
    case UpdateStatus::requiresAdministrator:
        return localized("Requires Administrator");
    case UpdateStatus::sourceConflict:
        // Translators: the App Store and Homebrew ownership evidence of the app conflicts.
        return localized("source_conflict.title", "Source Conflict");
    }
    return {};
}

std::string localizedHelp(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::current:
        return localized("status_help.current",
                         "Veltrane did not find a newer update that works with this Mac.");
    case UpdateStatus::updateAvailable:
        return localized("status_help.update_available",
                         "A newer version is available for this Mac.");
    case UpdateStatus::downloaded:
        return localized("status_help.downloaded",
                         "The update has finished downloading and is ready to install.");
    case UpdateStatus::installed:
        return localized("status_help.installed", "The update finished installing.");
    case UpdateStatus::installerOpened:
        return localized("status_help.installer_opened",
                         "The installer is open. Follow its steps to finish the update.");
    case UpdateStatus::unknown:
        return localized("status_help.manual",
                         "Veltrane cannot check or install this update automatically. Use the "
                         "developer's website to check for updates.");
    case UpdateStatus::appStoreManaged:
        return localized("status_help.app_store_managed",
                         "This app gets updates from the App Store. Veltrane can only see updates "
                         "available to the Apple Account signed in to the App Store.");
    case UpdateStatus::systemManaged:
        return localized("status_help.system_managed",
                         "macOS updates this item. Open System Settings > General > Software "
                         "Update to check for updates.");
    case UpdateStatus::selfManaged:
        return localized("status_help.self_managed",
                         "This app's publisher handles updates. Use the publisher's website unless "
                         "Veltrane offers a specific update action.");
    case UpdateStatus::unsupported:
        return localized("status_help.unsupported",
                         "Veltrane cannot update this item. Check the developer's website for "
                         "updates.");
    case UpdateStatus::discontinued:
        return localized("The developer no longer maintains this app. Open its details to see "
                         "available alternatives.");
    case UpdateStatus::requiresAdministrator:
        return localized("status_help.requires_administrator",
                         "An administrator must approve this update before it can be installed.");
    case UpdateStatus::sourceConflict:
        return localized("status_help.source_conflict",
                         "Veltrane cannot tell whether you installed this app from the App Store "
                         "or with Homebrew. Check how you installed it before updating.");
    }
    return {};
}

std::string_view symbolName(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::current:
        return "checkmark.circle";
    case UpdateStatus::updateAvailable:
        return "arrow.down.circle";
    case UpdateStatus::downloaded:
        return "tray.and.arrow.down";
    case UpdateStatus::installed:
        return "checkmark.seal";
    case UpdateStatus::installerOpened:
        return "shippingbox";
    case UpdateStatus::unknown:
        return "safari";
    case UpdateStatus::appStoreManaged:
        return "bag";
    case UpdateStatus::systemManaged:
        return "desktopcomputer";
    case UpdateStatus::selfManaged:
        return "arrow.triangle.2.circlepath.circle";
    case UpdateStatus::unsupported:
        return "nosign";
    case UpdateStatus::discontinued:
        return "info.circle";
    case UpdateStatus::requiresAdministrator:
        return "lock.shield";
    case UpdateStatus::sourceConflict:
        return "exclamationmark.shield";
    }
    return {};
}

std::string localizedTitle(Source source) {
    switch (source) {
    case Source::appStore:
        return localized("App Store");
    case Source::testFlight:
        return "TestFlight";
    case Source::direct:
        return localized("Direct");
    case Source::homebrew:
        return "Homebrew";
    case Source::system:
        return "macOS";
    }
    return {};
}

std::string localizedHelp(Source source) {
    if (source == Source::direct) {
        return localized("Distributed outside the App Store and Homebrew. Available update "
                         "actions vary by app; Direct does not guarantee automatic installation.");
    }
    return localizedTitle(source);
}

std::string updateChannelSourceTitle(UpdateChannel channel) {
    switch (channel) {
    case UpdateChannel::appStore:
        return localized("App Store");
    case UpdateChannel::microsoftAutoUpdate:
        return "Microsoft AutoUpdate";
    case UpdateChannel::microsoftTeams:
        return "Microsoft Teams AutoUpdate";
    case UpdateChannel::googleSoftwareUpdate:
        return "Google Software Update";
    case UpdateChannel::adobeRemoteUpdateManager:
        return "Adobe";
    case UpdateChannel::microsoftEdgeUpdater:
        return "Microsoft EdgeUpdater";
    case UpdateChannel::dockerDesktop:
        return "Docker Desktop";
    case UpdateChannel::tauri:
        return "Tauri";
    case UpdateChannel::electron:
        return "Electron";
    case UpdateChannel::mozilla:
        return "Mozilla";
    case UpdateChannel::sparkle:
        return "Sparkle";
    case UpdateChannel::homebrewCask:
    case UpdateChannel::homebrewFormula:
        return "Homebrew";
    case UpdateChannel::npm:
        return "npm";
    case UpdateChannel::composer:
        return "Composer";
    case UpdateChannel::cargo:
        return "Rust / Cargo";
    case UpdateChannel::go:
        return "Go";
    case UpdateChannel::python:
        return "Python";
    case UpdateChannel::trackedSource:
        return localized("Tracked Source");
    case UpdateChannel::direct:
        return localized("Direct");
    case UpdateChannel::system:
        return "macOS";
    case UpdateChannel::unknown:
        return localized("Unknown");
    }
    return {};
}

std::string localizedTitle(UpdateChannel channel) {
    switch (channel) {
    case UpdateChannel::homebrewCask:
        return localized("Homebrew Cask");
    case UpdateChannel::homebrewFormula:
        return localized("Homebrew Formula");
    default:
        return updateChannelSourceTitle(channel);
    }
}

std::string localizedHelp(UpdateChannel channel) {
    if (channel == UpdateChannel::direct) {
        return localized("Updates come from the publisher. A download link is shown when an "
                         "installer URL is available. Use the available update action to see how "
                         "this app can be updated.");
    }
    return updateChannelSourceTitle(channel);
}

std::string_view symbolName(UpdateChannel channel) {
    switch (channel) {
    case UpdateChannel::appStore:
        return "bag";
    case UpdateChannel::microsoftAutoUpdate:
    case UpdateChannel::googleSoftwareUpdate:
    case UpdateChannel::adobeRemoteUpdateManager:
    case UpdateChannel::microsoftEdgeUpdater:
        return "arrow.triangle.2.circlepath.circle";
    case UpdateChannel::microsoftTeams:
        return "person.3.sequence.fill";
    case UpdateChannel::dockerDesktop:
    case UpdateChannel::npm:
    case UpdateChannel::composer:
    case UpdateChannel::cargo:
    case UpdateChannel::go:
    case UpdateChannel::python:
        return "shippingbox";
    case UpdateChannel::tauri:
        return "app.badge";
    case UpdateChannel::electron:
        return "cpu";
    case UpdateChannel::mozilla:
        return "globe";
    case UpdateChannel::sparkle:
        return "sparkles";
    case UpdateChannel::homebrewCask:
        return "mug";
    case UpdateChannel::homebrewFormula:
        return "terminal";
    case UpdateChannel::trackedSource:
        return "link.badge.plus";
    case UpdateChannel::direct:
        return "link";
    case UpdateChannel::system:
        return "desktopcomputer";
    case UpdateChannel::unknown:
        return "questionmark.circle";
    }
    return {};
}

std::string displayText(SigningStatus status) {
    switch (status) {
    case SigningStatus::valid:
        return localized("Signed");
    case SigningStatus::managed:
        return localized("Managed");
    case SigningStatus::invalid:
        return localized("Not Valid");
    case SigningStatus::unsigned_:
        return localized("Unsigned");
    case SigningStatus::unknown:
        return localized("Unknown");
    }
    return {};
}

// --- Rules on an item ---

namespace {

// A check error that is blank counts as none.
bool hasCheckError(const AppInventoryItem& item) {
    return hasNonBlankText(item.updateCheckError);
}

std::string blackmagicInstallerName(BlackmagicInstallerOwnership::Product product) {
    switch (product) {
    case BlackmagicInstallerOwnership::Product::resolve:
        return "DaVinci Resolve";
    case BlackmagicInstallerOwnership::Product::raw:
        return "Blackmagic RAW";
    case BlackmagicInstallerOwnership::Product::panels:
        return "DaVinci Control Panels installer";
    case BlackmagicInstallerOwnership::Product::fairlight:
        return "Fairlight installer";
    }
    return {};
}

std::string couldNotVerify() {
    return localized("Could not verify");
}

// The last component of a file-system path, ignoring trailing separators ("/a/Vault/" gives
// "Vault", "/" gives "/"); none for an empty path, which names no folder.
std::optional<std::string> lastFilePathComponent(std::string_view path) {
    if (path.empty()) {
        return std::nullopt;
    }
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) {
        return std::string("/");
    }
    const std::string_view withoutTrailing = path.substr(0, end + 1);
    const auto slash = withoutTrailing.rfind('/');
    return std::string(slash == std::string_view::npos ? withoutTrailing
                                                       : withoutTrailing.substr(slash + 1));
}

} // namespace

AppInventoryItem::UpdateStatus AppInventoryItem::displayedUpdateStatus() const {
    if (isParsecItem(*this)) {
        return UpdateStatus::unknown;
    }
    // A failed check must not read as "Current": the row may well be out of date.
    if (!isAppStoreDistributed() && updateStatus == UpdateStatus::current && hasCheckError(*this)) {
        return UpdateStatus::unknown;
    }
    if (updateStatus == UpdateStatus::installed) {
        return UpdateStatus::current;
    }
    return appStorePresentedStatus(*this);
}

std::string
AppInventoryItem::updateStatusDescription(const InventoryRuleEnvironment& environment) const {
    if (const auto ownership = blackmagicInstallerOwnership(*this)) {
        if (hasNonBlankText(ownership->checkError)) {
            return couldNotVerify();
        }
        if (ownership->isComponent) {
            return "Updated with " + blackmagicInstallerName(ownership->product);
        }
    }
    if (updateCheckError == updateSourceUnavailableCheckError) {
        return localized("Update source unavailable");
    }
    if (isParsecItem(*this) || (requiresAdobeManualUpdateGuidance(*this) &&
                                displayedUpdateStatus() != UpdateStatus::current)) {
        return couldNotVerify();
    }
    if (auto reason = appStoreUpdateIncompatibilityReason(environment)) {
        return *std::move(reason);
    }
    if (updateCheckError == verifyingInstallerCheckError) {
        return localized("Verifying installer");
    }
    const std::string lowercasedBundleIdentifier = text::lowercased(bundleIdentifier);
    if (lowercasedBundleIdentifier == stagingBuildBundleIdentifier ||
        lowercasedBundleIdentifier == stagingBuildUIBundleIdentifier) {
        return localized("Local Build");
    }
    if (isAppStoreDistributed()) {
        if (appStoreVerificationIssue == AppStoreVerificationIssue::checkerFailed) {
            return couldNotVerify();
        }
    } else if (hasCheckError(*this) && updateStatus == UpdateStatus::current) {
        return couldNotVerify();
    }
    if (isDiscordUpdateNewer(*this)) {
        return "Managed by Discord";
    }
    return localizedTitle(displayedUpdateStatus());
}

std::string
AppInventoryItem::primaryUpdateActionTitle(const InventoryRuleEnvironment& environment) const {
    const bool needsReview = installRequiresReview(environment);
    if (needsReview && text::lowercased(bundleIdentifier) == kerligBundleIdentifier &&
        hasAvailableUpdate(environment)) {
        return localized("Review & Install");
    }
    if (usesBrowserPackageInstallation(*this)) {
        return localized("Update Now");
    }
    if (needsReview) {
        if (hasDigestPinnedPublisherRepositoryDownload() ||
            hasUserTrustedSignedPackage(environment)) {
            return localized("Verify & Install");
        }
        return localized("Trust & Install");
    }
    if (requiresPackageInstallRoute(*this)) {
        return localized("Download & Open Installer");
    }
    if (updateArtifactNotarizationStatus == ArtifactNotarizationStatus::notNotarized) {
        return localized("Download for Review");
    }
    return localized("Download Verified Update");
}

std::string AppInventoryItem::primaryUpdateActionExplanation(
    const InventoryRuleEnvironment& environment) const {
    if (usesBrowserPackageInstallation(*this)) {
        return localized("Download and check the update, then install it in Veltrane. Your Mac may "
                         "ask for administrator permission.");
    }
    if (installRequiresReview(environment)) {
        // Digest-pinned publisher downloads get the general review sentence: only a trusted
        // signed package ends in the publisher's installer.
        if (hasUserTrustedSignedPackage(environment)) {
            return localized("Review the publisher, then Veltrane will check and open the "
                             "installer. Follow its steps to finish.");
        }
        return localized("Review this update before continuing. If you approve, Veltrane will "
                         "check and install it for you.");
    }
    if (requiresPackageInstallRoute(*this)) {
        return localized("Download the exact GitHub release package, verify its published SHA-256 "
                         "checksum and installer publisher, then open it in Apple Installer "
                         "without bypassing Gatekeeper.");
    }
    if (updateArtifactNotarizationStatus == ArtifactNotarizationStatus::notNotarized) {
        return localized("Download the exact GitHub release asset and verify its SHA-256 checksum. "
                         "Apple has not notarized this build, so Veltrane will not install it "
                         "automatically or bypass Gatekeeper.");
    }
    return localized("Download the selected GitHub release and verify its published SHA-256 "
                     "checksum. Manual installation is required when the source identity or "
                     "installer format cannot use Veltrane's protected automatic replacement "
                     "path.");
}

std::optional<std::string> AppInventoryItem::obsidianVaultName() const {
    if (!catalogUpdatePolicy || !catalogUpdatePolicy->nestedItem ||
        catalogUpdatePolicy->nestedItem->adapter != CatalogInventoryAdapter::obsidian) {
        return std::nullopt;
    }
    return lastFilePathComponent(catalogUpdatePolicy->nestedItem->scopePath);
}

std::optional<std::string> AppInventoryItem::obsidianVaultCaption() const {
    auto vault = obsidianVaultName();
    if (!vault) {
        return std::nullopt;
    }
    return localized("Obsidian vault: ") + *vault;
}

} // namespace veltrane
