#include "Veltrane/Vendors/Warp/WarpRules.h"

namespace veltrane {

bool isWarpItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isWarpPublisherDownloadURL(const URL& /*url*/, const std::optional<std::string>& /*version*/) {
    return false;
}

} // namespace veltrane
