#include "Veltrane/Scanning/ScanComparison.h"

#include "Veltrane/Support/Text.h"

namespace veltrane {

bool hasSameInstalledIdentity(const AppInventoryItem& item, const AppInventoryItem& other) {
    return item.id == other.id && item.path == other.path &&
           item.bundleIdentifier == other.bundleIdentifier && item.version == other.version &&
           item.build == other.build && item.lastModified == other.lastModified &&
           item.source == other.source && item.signingStatus == other.signingStatus &&
           item.teamIdentifier == other.teamIdentifier &&
           item.architectures == other.architectures && item.appcastURL == other.appcastURL;
}

bool hasSameUpdateOffer(const AppInventoryItem& item, const AppInventoryItem& other) {
    return item.updateChannel == other.updateChannel && item.updateStatus == other.updateStatus &&
           item.latestVersion == other.latestVersion && item.latestBuild == other.latestBuild &&
           item.updateArtifactFingerprint() == other.updateArtifactFingerprint() &&
           item.updateCheckError == other.updateCheckError &&
           item.appStoreVerificationIssue == other.appStoreVerificationIssue &&
           item.homebrewCaskToken == other.homebrewCaskToken &&
           item.homebrewCaskVersion == other.homebrewCaskVersion &&
           item.confirmsHomebrewCaskInstallation == other.confirmsHomebrewCaskInstallation &&
           item.catalogUpdatePolicy == other.catalogUpdatePolicy;
}

bool precedesByName(const AppInventoryItem& first, const AppInventoryItem& second) {
    return text::localizedCaseInsensitiveCompare(first.name, second.name) < 0;
}

} // namespace veltrane
