#include "Veltrane/Vendors/Firefox/FirefoxUpdateError.h"

#include <string>

#include "Veltrane/Support/Localization.h"

namespace veltrane {

namespace {

using Kind = FirefoxUpdateError::Kind;

std::string_view englishMessage(Kind kind) {
    switch (kind) {
    case Kind::unknownDistribution:
        return "The installed Mozilla update channel or language could not be confirmed. Open "
               "the app to update it safely.";
    case Kind::managedInstallation:
        return "This Mozilla installation has managed update settings or deployment files. Use "
               "your organization's update process to preserve them.";
    case Kind::nativeUpdaterRequired:
        return "Use the app's own updater for this preview channel so its channel and build are "
               "preserved.";
    case Kind::unavailableRelease:
        return "Mozilla's exact release and download checksum could not be confirmed. Check "
               "again or update from the app.";
    case Kind::changedDistribution:
        return "The app's channel, language, or version changed. Check for updates again before "
               "installing.";
    }
    return {};
}

} // namespace

std::string_view caseName(FirefoxUpdateError::Kind kind) {
    switch (kind) {
    case Kind::unknownDistribution:
        return "unknownDistribution";
    case Kind::managedInstallation:
        return "managedInstallation";
    case Kind::nativeUpdaterRequired:
        return "nativeUpdaterRequired";
    case Kind::unavailableRelease:
        return "unavailableRelease";
    case Kind::changedDistribution:
        return "changedDistribution";
    }
    return {};
}

FirefoxUpdateError::FirefoxUpdateError(Kind kind)
    : Error(localized(englishMessage(kind)), "FirefoxUpdateError." + std::string(caseName(kind)))
    , kind_(kind) {}

} // namespace veltrane
