#include "Veltrane/Vendors/Adobe/AdobeRules.h"

namespace veltrane {

bool isAdobeSignedItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isAdobeRemoteUpdateManagerTarget(const AppInventoryItem& /*item*/,
                                      bool /*adobeRemoteUpdateManagerIsInstalled*/) {
    return false;
}

bool requiresAdobeManualUpdateGuidance(const AppInventoryItem& /*item*/) {
    return false;
}

bool isAirExplorerPublisherPackage(const AppInventoryItem& /*item*/,
                                   const std::optional<URL>& /*url*/) {
    return false;
}

std::optional<std::string>
adobeAcrobatProductFamily(std::string_view /*lowercasedBundleIdentifier*/) {
    return std::nullopt;
}

} // namespace veltrane
