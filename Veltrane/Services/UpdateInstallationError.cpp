#include "Veltrane/Services/UpdateInstallationError.h"

#include <string>

#include "Veltrane/Support/Localization.h"

namespace veltrane {

namespace {

using Kind = UpdateInstallationError::Kind;

std::string_view englishMessage(Kind kind) {
    switch (kind) {
    case Kind::incompatibleUpdateRequirements:
        return "This update does not support this Mac. Check for Updates again to find a "
               "compatible release.";
    case Kind::selfUpdateRequiresDedicatedUpdater:
        return "Veltrane updates itself through its dedicated Sparkle updater.";
    case Kind::sparkleUpdaterHandoffRequired:
        return "The installed app and its Sparkle feed do not provide the complete signing "
               "metadata Veltrane needs to verify this update. Use the app's built-in updater "
               "instead.";
    case Kind::assistedInstallRequired:
        return "Veltrane verified this GitHub download, but cannot safely install it "
               "automatically with the available source identity or installer format. Open the "
               "downloaded installer and complete the upgrade manually.";
    case Kind::missingDownloadedUpdate:
        return "No downloaded update is available.";
    case Kind::publisherVerificationUnavailable:
        return "Refresh this app's update information and download it again so Veltrane can "
               "reverify the publisher's checksum before installation.";
    case Kind::noApplicationFound:
        return "The update archive did not contain an application bundle or package installer.";
    case Kind::selectedPackageArchitectureUnverifiable:
        return "Veltrane cannot verify this signed package's supported Mac architecture, so it "
               "was not opened.";
    case Kind::missingExpectedTeamIdentifier:
        return "The installed app does not have a verified team identifier, so Veltrane cannot "
               "safely install this update automatically.";
    case Kind::untrustedReplacementSignature:
        return "The replacement app is not signed with a valid trusted signature.";
    case Kind::replacementNotNotarized:
        return "macOS could not verify that the replacement application is notarized, so "
               "Veltrane did not install it.";
    case Kind::targetLocationRequiresAdministrator:
        return "Installing this update requires administrator permission.";
    case Kind::targetApplicationRunning:
        return "Quit the application before installing its update.";
    }
    return {};
}

} // namespace

std::string_view caseName(UpdateInstallationError::Kind kind) {
    switch (kind) {
    case Kind::incompatibleUpdateRequirements:
        return "incompatibleUpdateRequirements";
    case Kind::selfUpdateRequiresDedicatedUpdater:
        return "selfUpdateRequiresDedicatedUpdater";
    case Kind::sparkleUpdaterHandoffRequired:
        return "sparkleUpdaterHandoffRequired";
    case Kind::assistedInstallRequired:
        return "assistedInstallRequired";
    case Kind::missingDownloadedUpdate:
        return "missingDownloadedUpdate";
    case Kind::publisherVerificationUnavailable:
        return "publisherVerificationUnavailable";
    case Kind::noApplicationFound:
        return "noApplicationFound";
    case Kind::selectedPackageArchitectureUnverifiable:
        return "selectedPackageArchitectureUnverifiable";
    case Kind::missingExpectedTeamIdentifier:
        return "missingExpectedTeamIdentifier";
    case Kind::untrustedReplacementSignature:
        return "untrustedReplacementSignature";
    case Kind::replacementNotNotarized:
        return "replacementNotNotarized";
    case Kind::targetLocationRequiresAdministrator:
        return "targetLocationRequiresAdministrator";
    case Kind::targetApplicationRunning:
        return "targetApplicationRunning";
    }
    return {};
}

UpdateInstallationError::UpdateInstallationError(Kind kind)
    : Error(localized(englishMessage(kind)),
            "UpdateInstallationError." + std::string(caseName(kind)))
    , kind_(kind) {}

} // namespace veltrane
