#include "Veltrane/Vendors/VendorRulesMToS.h"

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

bool hasNewerRealVNCConnectRelease(const AppInventoryItem& /*item*/) {
    return false;
}

bool isKagiReleaseCandidateFeedItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isNetBirdPublisherDownloadURL(const AppInventoryItem& /*item*/, const URL& /*url*/) {
    return false;
}

bool isNetBirdPublisherPackage(const AppInventoryItem& /*item*/,
                               const std::optional<URL>& /*url*/) {
    return false;
}

bool isOpenWebStartUnattendedInstallAvailable(const AppInventoryItem& /*item*/) {
    return false;
}

bool isParagonNTFSInstallerOpenedItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isParsecItem(const AppInventoryItem& item) {
    if (item.signingStatus != AppInventoryItem::SigningStatus::valid ||
        text::lowercased(item.bundleIdentifier) != "tv.parsec.www" ||
        text::trimmed(item.teamIdentifier.value_or("")).empty()) {
        return false;
    }
    static const Regex runtimeVersion("^[0-9]+-[0-9]+[a-z]*$");
    return runtimeVersion.matchesEntirely(item.version) ||
           (item.installedVersionMetadata && !item.installedVersionMetadata->isActionable);
}

bool isPCloudDriveItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isPCloudPublisherPackage(const URL& /*url*/, std::string_view /*version*/) {
    return false;
}

bool isQfinderPublisherDownloadItem(const AppInventoryItem& /*item*/,
                                    const std::optional<URL>& /*url*/) {
    return false;
}

bool isRealVNCConnectItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool needsQfinderInstallationRepair(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
