#include "Veltrane/Vendors/MicrosoftRules.h"

namespace veltrane {

bool isMicrosoftOfficeBundleIdentifier(std::string_view /*lowercasedBundleIdentifier*/) {
    return false;
}

bool isMicrosoftTeamsItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isMicrosoftTeamsPublisherPackage(const URL& /*url*/, std::string_view /*version*/) {
    return false;
}

bool isOneDriveProductionTier() {
    return false;
}

bool isOneDrivePublisherPackage(const AppInventoryItem& /*item*/) {
    return false;
}

bool isOneDrivePublisherPackageURL(const URL& /*url*/, std::string_view /*version*/) {
    return false;
}

} // namespace veltrane
