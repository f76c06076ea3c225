#include "Veltrane/Vendors/VendorRulesEToL.h"

namespace veltrane {

std::optional<ReviewedInstalledExecutable>
matchingInstalledRelease(const EdenForgejoInstallPolicy& /*policy*/,
                         const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

bool isFigmaItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isFigmaPublisherDownloadURL(const URL& /*url*/, std::string_view /*version*/) {
    return false;
}

bool isFileUtilsEditionDownload(const URL& /*url*/, FileUtilsEdition /*edition*/) {
    return false;
}

bool isFuseTFSKitServer(std::string_view bundleIdentifier, std::string_view teamIdentifier,
                        AppInventoryItem::SigningStatus signingStatus) {
    return bundleIdentifier == "org.fuset.fskit-srv" && !teamIdentifier.empty() &&
           signingStatus == AppInventoryItem::SigningStatus::valid;
}

bool isHermesAgentItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isLogiOptionsPlusItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isLogiTunePublisherDownloadItem(const AppInventoryItem& /*item*/,
                                     const std::optional<URL>& /*url*/) {
    return false;
}

bool isOfficialChromeStableDownload(const AppInventoryItem& /*item*/) {
    return false;
}

bool isVerifiedFileUtilsItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
