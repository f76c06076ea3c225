#include "Veltrane/Vendors/PCloud/PCloudRules.h"

namespace veltrane {

bool isPCloudDriveItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isPCloudPublisherPackage(const URL& /*url*/, std::string_view /*version*/) {
    return false;
}

} // namespace veltrane
