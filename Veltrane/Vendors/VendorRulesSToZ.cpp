#include "Veltrane/Vendors/VendorRulesSToZ.h"

namespace veltrane {

bool hasReviewedViberUpdate(const AppInventoryItem& /*item*/) {
    return false;
}

bool isReviewedVMwareFusionItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isSourceForgeMirrorDownload(const URL& /*url*/, const URL& /*downloadURL*/,
                                 const std::optional<std::string>& /*expectedSHA256*/) {
    return false;
}

bool isSynologyReviewedDownload(const AppInventoryItem& /*item*/,
                                const std::optional<URL>& /*url*/) {
    return false;
}

bool isTikTokLiveStudioPublisherItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isTinkerToolPublisherDownload(const URL& /*url*/) {
    return false;
}

bool isTopazPhotoAIPublisherPackage(const AppInventoryItem& /*item*/,
                                    const std::optional<URL>& /*url*/) {
    return false;
}

bool isVMwareFusionItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isWarpItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isWarpPublisherDownloadURL(const URL& /*url*/, const std::optional<std::string>& /*version*/) {
    return false;
}

bool isZeroTierItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isZoomPublisherPackage(const AppInventoryItem& /*item*/) {
    return false;
}

std::optional<std::string> vmwareFusionOfferedVersionText(const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

std::optional<std::string> zoomPackageURLVersion(const URL& /*url*/) {
    return std::nullopt;
}

} // namespace veltrane
