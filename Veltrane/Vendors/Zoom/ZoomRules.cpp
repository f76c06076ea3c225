#include "Veltrane/Vendors/Zoom/ZoomRules.h"

namespace veltrane {

bool isZoomPublisherPackage(const AppInventoryItem& /*item*/) {
    return false;
}

std::optional<std::string> zoomPackageURLVersion(const URL& /*url*/) {
    return std::nullopt;
}

} // namespace veltrane
