#include "Veltrane/Updates/UpdateJudgement.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/NestedInventoryRules.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Packages/PackageRowRules.h"
#include "Veltrane/Plugins/EditorExtensionRules.h"
#include "Veltrane/Plugins/PackageSourceText.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/PublisherTrustRules.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"
#include "Veltrane/Updates/UpdateInstallerRules.h"
#include "Veltrane/Updates/VendorInstallRouteRules.h"
#include "Veltrane/Vendors/Adobe/AdobeRules.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioRules.h"
#include "Veltrane/Vendors/Logitech/LogitechRules.h"

namespace veltrane {

namespace {

using Recommendation = UpdateJudgement::Recommendation;
using Badge = UpdateJudgement::Badge;
using Status = AppInventoryItem::UpdateStatus;
using Channel = AppInventoryItem::UpdateChannel;

// The publisher's network-attached storage finder, whose updates are always reviewed.
constexpr std::string_view qfinderBundleIdentifier = "qnap.com.qfinder";

// Words in release notes that mark a security fix (matched in the lower-cased notes).
constexpr std::array<std::string_view, 7> securityTerms{
    "security", "cve-", "vulnerability", "critical", "exploit", "zero-day", "malware"};

bool isOwnApplication(const AppInventoryItem& item, const InventoryRuleEnvironment& environment) {
    return !environment.ownBundleIdentifier.empty() &&
           text::lowercased(item.bundleIdentifier) ==
               text::lowercased(environment.ownBundleIdentifier);
}

bool isCommandLineToolsUpdate(const AppInventoryItem& item,
                              const InventoryRuleEnvironment& environment) {
    return isXcodeCommandLineToolsItem(item) && item.hasAvailableUpdate(environment) &&
           !item.updateCheckError && item.latestVersion &&
           isValidCatalogVersionString(*item.latestVersion);
}

bool isNotNotarized(const AppInventoryItem& item) {
    return item.updateArtifactNotarizationStatus == ArtifactNotarizationStatus::notNotarized;
}

Recommendation signedDownloadOrReview(const AppInventoryItem& item) {
    return item.hasSignedPublisherDownload() ? Recommendation::safeToUpdate
                                             : Recommendation::reviewFirst;
}

Recommendation recommendationForChannel(const AppInventoryItem& item,
                                        bool adobeRemoteUpdateManagerIsInstalled,
                                        const InventoryRuleEnvironment& environment) {
    switch (item.updateChannel) {
    case Channel::appStore:
    case Channel::dockerDesktop:
    case Channel::system:
        return Recommendation::vendorHandoff;
    case Channel::microsoftAutoUpdate:
    case Channel::googleSoftwareUpdate:
    case Channel::homebrewCask:
    case Channel::homebrewFormula:
        return Recommendation::safeToUpdate;
    case Channel::microsoftTeams:
        return item.hasPublisherPackageDownload(environment) ? Recommendation::safeToUpdate
                                                             : Recommendation::vendorHandoff;
    case Channel::adobeRemoteUpdateManager:
        if (!isAdobeSignedItem(item)) {
            return Recommendation::manualUpdate;
        }
        return isAdobeRemoteUpdateManagerTarget(item, adobeRemoteUpdateManagerIsInstalled)
                   ? Recommendation::safeToUpdate
                   : Recommendation::vendorHandoff;
    case Channel::microsoftEdgeUpdater:
        return requiresPackageInstallRoute(item) ? Recommendation::safeToUpdate
                                                 : Recommendation::vendorHandoff;
    case Channel::tauri: {
        const auto artifact = item.artifactForDownloadURL();
        if (!artifact || artifact->disposition != UpdateArtifactDisposition::automatic) {
            return Recommendation::reviewFirst;
        }
        return signedDownloadOrReview(item);
    }
    case Channel::electron:
    case Channel::mozilla:
    case Channel::direct:
        return signedDownloadOrReview(item);
    case Channel::sparkle:
        if (item.usesVerifiedSparkleDiskImageInstall(environment)) {
            return Recommendation::safeToUpdate;
        }
        return item.hasSignedPublisherDownload() && item.hasSparkleSignatureMaterial() &&
                       item.sparkleArchiveLength
                   ? Recommendation::safeToUpdate
                   : Recommendation::reviewFirst;
    case Channel::composer:
        return canUpdateComposerPackage(item) ? Recommendation::reviewFirst
                                              : Recommendation::manualUpdate;
    case Channel::cargo:
        return canUpdateCargoPackage(item) ? Recommendation::reviewFirst
                                           : Recommendation::manualUpdate;
    case Channel::python:
        return canUpdatePythonPackage(item) ? Recommendation::reviewFirst
                                            : Recommendation::manualUpdate;
    case Channel::go:
        return environment.goToolUpdatesEnabled && canUpdateGoTool(item)
                   ? Recommendation::reviewFirst
                   : Recommendation::manualUpdate;
    case Channel::npm:
    case Channel::trackedSource:
    case Channel::unknown:
        return Recommendation::manualUpdate;
    }
    return Recommendation::manualUpdate;
}

bool requiresQuitFor(const AppInventoryItem& item, const InventoryRuleEnvironment& environment) {
    if (!item.hasAvailableUpdate(environment)) {
        return false;
    }
    if (item.isRunning || isUpdatableJetBrainsPlugin(item) || isUpdatableObsidianPlugin(item)) {
        return true;
    }
    return isReviewedAndroidComponentItem(item) && item.catalogUpdatePolicy &&
           item.catalogUpdatePolicy->androidStudioComponent &&
           item.catalogUpdatePolicy->androidStudioComponent->kind ==
               AndroidStudioComponentIdentity::Kind::plugin;
}

} // namespace

std::string title(UpdateJudgement::Recommendation recommendation) {
    switch (recommendation) {
    case Recommendation::safeToUpdate:
        return localized("Safe to Update");
    case Recommendation::reviewFirst:
        return localized("Review First");
    case Recommendation::vendorHandoff:
        return localized("Vendor Handoff");
    case Recommendation::manualUpdate:
        return localized("Manual Update");
    case Recommendation::wait:
        return localized("Wait");
    case Recommendation::noAction:
        return localized("No Action");
    }
    return localized("No Action");
}

UpdateJudgement UpdateJudgement::forItem(const AppInventoryItem& item, bool isSnoozed,
                                         bool adobeRemoteUpdateManagerIsInstalled,
                                         const InventoryRuleEnvironment& environment) {
    UpdateJudgement judgement;
    judgement.recommendation =
        recommendationFor(item, isSnoozed, adobeRemoteUpdateManagerIsInstalled, environment);
    judgement.sourceLabel = sourceLabelFor(item, adobeRemoteUpdateManagerIsInstalled);
    judgement.title = item.updateStatus == Status::discontinued
                          ? localized("No Longer Maintained")
                          : veltrane::title(judgement.recommendation);
    if (auto message = item.operatingSystemReviewMessage()) {
        judgement.summary = std::move(*message);
    } else {
        judgement.summary =
            summaryFor(judgement.recommendation, item, judgement.sourceLabel, environment);
    }
    judgement.isSecurityRelated = releaseNotesMentionSecurity(item);
    judgement.requiresQuit = requiresQuitFor(item, environment);
    judgement.hasChangelog = item.hasReleaseNotes();

    auto& badges = judgement.badges;
    if (isSnoozed) {
        appendBadge(badges, Badge::snoozed);
    }
    switch (judgement.recommendation) {
    case Recommendation::safeToUpdate:
        appendBadge(badges, Badge::safeToAutoInstall);
        break;
    case Recommendation::reviewFirst:
        appendBadge(badges, Badge::reviewFirst);
        break;
    case Recommendation::vendorHandoff:
        appendBadge(badges, Badge::vendorHandoff);
        break;
    case Recommendation::manualUpdate:
        appendBadge(badges, Badge::manualUpdate);
        break;
    case Recommendation::wait:
    case Recommendation::noAction:
        break;
    }
    if (judgement.isSecurityRelated) {
        appendBadge(badges, Badge::securityUpdate);
    }
    if (judgement.requiresQuit) {
        appendBadge(badges, Badge::requiresQuit);
    }
    if (item.hasValidTeamSignature()) {
        appendBadge(badges, Badge::sameVendorTeam);
    }
    if (isNotNotarized(item)) {
        appendBadge(badges, Badge::notAppleNotarized);
    }
    appendBadge(badges, judgement.hasChangelog ? Badge::changelogAvailable : Badge::noChangelog);
    appendBadge(badges, Badge::sourceProvenance);
    return judgement;
}

UpdateJudgement::Recommendation
UpdateJudgement::recommendationFor(const AppInventoryItem& item, bool isSnoozed,
                                   bool adobeRemoteUpdateManagerIsInstalled,
                                   const InventoryRuleEnvironment& environment) {
    if (isSnoozed) {
        return Recommendation::wait;
    }
    switch (item.updateStatus) {
    case Status::current:
    case Status::installed:
    case Status::appStoreManaged:
    case Status::discontinued:
        return Recommendation::noAction;
    case Status::installerOpened:
    case Status::unknown:
    case Status::selfManaged:
    case Status::unsupported:
        return Recommendation::manualUpdate;
    case Status::systemManaged:
        return Recommendation::vendorHandoff;
    case Status::requiresAdministrator:
    case Status::sourceConflict:
        return Recommendation::reviewFirst;
    case Status::updateAvailable:
    case Status::downloaded:
        break;
    }

    if (isCommandLineToolsUpdate(item, environment)) {
        return Recommendation::reviewFirst;
    }
    if (item.isUntrackedHomebrewFormulaItem() || isOwnApplication(item, environment)) {
        return Recommendation::manualUpdate;
    }
    if (item.canInstallDirectDownload(environment)) {
        return Recommendation::reviewFirst;
    }
    if (item.isStrandedHomebrewCaskUpdate(environment)) {
        return Recommendation::wait;
    }
    if (isReviewedAndroidComponentItem(item)) {
        return Recommendation::reviewFirst;
    }
    if (item.requiresUpdateHandOff(environment)) {
        return Recommendation::manualUpdate;
    }
    if (item.bundleIdentifier == qfinderBundleIdentifier ||
        isLogiTunePublisherDownloadItem(item, std::nullopt) ||
        qualifiesAmazingSlowDownerDirectUpdate(item) || item.requiresOperatingSystemReview()) {
        return Recommendation::reviewFirst;
    }
    if (qualifiesForInPlacePackageUpdate(item)) {
        return Recommendation::safeToUpdate;
    }
    if (item.requiresAssistedInstallation(environment)) {
        if (item.installRequiresReview(environment) || isNotNotarized(item)) {
            return Recommendation::reviewFirst;
        }
        return Recommendation::manualUpdate;
    }
    if (usesBrowserPackageInstallation(item)) {
        return Recommendation::safeToUpdate;
    }
    if (isDirectTauriOrElectronUpdate(item) || item.isAdministratorInstalledVendorPackage()) {
        return Recommendation::reviewFirst;
    }
    return recommendationForChannel(item, adobeRemoteUpdateManagerIsInstalled, environment);
}

std::string UpdateJudgement::sourceLabelFor(const AppInventoryItem& item,
                                            bool adobeRemoteUpdateManagerIsInstalled) {
    if (isXcodeCommandLineToolsItem(item)) {
        return packageSourceName(item);
    }
    switch (item.updateChannel) {
    case Channel::appStore:
        return "App Store";
    case Channel::microsoftAutoUpdate:
        return "Microsoft AutoUpdate";
    case Channel::microsoftTeams:
        return "Microsoft Teams AutoUpdate";
    case Channel::googleSoftwareUpdate:
        return "Google Software Update";
    case Channel::adobeRemoteUpdateManager: {
        if (!isAdobeSignedItem(item)) {
            return packageSourceName(item);
        }
        const bool isTarget =
            isAdobeRemoteUpdateManagerTarget(item, adobeRemoteUpdateManagerIsInstalled);
        if (isTarget) {
            return "Adobe RUM";
        }
        if (adobeAcrobatProductFamily(text::lowercased(item.bundleIdentifier))) {
            return "Adobe Acrobat Updater";
        }
        return "Adobe Creative Cloud";
    }
    case Channel::microsoftEdgeUpdater:
        return "Microsoft EdgeUpdater";
    case Channel::dockerDesktop:
        return "Docker Desktop";
    case Channel::tauri:
        return "Tauri";
    case Channel::electron:
        return "Electron";
    case Channel::mozilla:
        return "Mozilla";
    case Channel::sparkle:
        return "Sparkle";
    case Channel::homebrewCask:
    case Channel::homebrewFormula:
        return "Homebrew";
    case Channel::npm:
        return "npm";
    case Channel::composer:
        return "Composer";
    case Channel::cargo:
        return "Rust / Cargo";
    case Channel::go:
        return "Go";
    case Channel::python:
        return "Python";
    case Channel::trackedSource:
        return "Tracked Source";
    case Channel::direct:
        return "Direct";
    case Channel::system:
        return "macOS";
    case Channel::unknown:
        return packageSourceName(item);
    }
    return packageSourceName(item);
}

std::string UpdateJudgement::summaryFor(Recommendation recommendation, const AppInventoryItem& item,
                                        std::string_view sourceLabel,
                                        const InventoryRuleEnvironment& environment) {
    switch (recommendation) {
    case Recommendation::safeToUpdate:
        return "Veltrane has enough source, signing, and updater evidence to treat this as safe to "
               "install.";
    case Recommendation::reviewFirst:
        if (qualifiesAmazingSlowDownerDirectUpdate(item)) {
            return localized("The update is verified. Review your Roni Music license before "
                             "installing; licenses purchased before January 1, 2019 may require "
                             "an upgrade fee.");
        }
        if (item.updateStatus == Status::sourceConflict) {
            // Shown when an app embeds an App Store receipt while local Homebrew evidence cannot
            // prove ownership of that exact installed app.
            return localized("source_conflict.homebrew_app_store_receipts",
                             "Veltrane found both an App Store receipt and a Homebrew receipt, but "
                             "could not prove that Homebrew owns this exact app installation. App "
                             "Store handling is preserved until the source can be verified.");
        }
        if (isNotNotarized(item)) {
            return "The GitHub asset and publisher identity are verified, but Apple has not "
                   "notarized this build. Download it for review and install it manually only if "
                   "you trust the release.";
        }
        if (item.updateStatus == Status::requiresAdministrator ||
            item.isAdministratorInstalledVendorPackage()) {
            return "This update needs administrator approval, so review the install before "
                   "proceeding.";
        }
        return "Veltrane found an update, but one or more trust signals are missing. Review the "
               "source before installing.";
    case Recommendation::vendorHandoff:
        return std::string(sourceLabel) +
               " owns this update path. Use the vendor updater or managed store flow.";
    case Recommendation::manualUpdate:
        return "Veltrane can track this app, but the update path needs manual confirmation before "
               "install.";
    case Recommendation::wait:
        if (item.isStrandedHomebrewCaskUpdate(environment)) {
            return "The publisher release is ahead of the available install source. Veltrane will "
                   "install it when a protected publisher artifact or matching Homebrew cask "
                   "becomes available.";
        }
        return "This update is snoozed. Wait until the snooze expires or clear it when you are "
               "ready.";
    case Recommendation::noAction:
        if (item.updateStatus == Status::discontinued) {
            return "The developer has stopped maintaining this app. Switching to another app is "
                   "optional.";
        }
        return "No update action is needed right now.";
    }
    return "";
}

bool UpdateJudgement::releaseNotesMentionSecurity(const AppInventoryItem& item) {
    std::string notes;
    const auto add = [&notes](std::string_view part) {
        const std::string trimmedPart = text::trimmed(part);
        if (trimmedPart.empty()) {
            return;
        }
        if (!notes.empty()) {
            notes += ' ';
        }
        notes += trimmedPart;
    };
    if (item.releaseNotesSummary) {
        add(*item.releaseNotesSummary);
    }
    if (item.releaseNotesURL) {
        add(item.releaseNotesURL->absoluteString());
    }
    if (notes.empty()) {
        return false;
    }
    const std::string lowered = text::lowercased(notes);
    return std::any_of(securityTerms.begin(), securityTerms.end(), [&](std::string_view term) {
        return lowered.find(term) != std::string::npos;
    });
}

void UpdateJudgement::appendBadge(std::vector<Badge>& badges, Badge badge) {
    if (std::find(badges.begin(), badges.end(), badge) == badges.end()) {
        badges.push_back(badge);
    }
}

// --- Members of the item (its Judgement region) that belong to this advice ---

bool AppInventoryItem::hasSignedPublisherDownload() const {
    return updateDownloadURL.has_value() && hasValidTeamSignature();
}

} // namespace veltrane
