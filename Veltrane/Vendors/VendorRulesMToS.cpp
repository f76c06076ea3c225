#include "Veltrane/Vendors/VendorRulesMToS.h"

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

bool isParsecItem(const AppInventoryItem& /*item*/) {
    return false;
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
