#include "Veltrane/Vendors/NetBird/NetBirdRules.h"

namespace veltrane {

bool isNetBirdPublisherDownloadURL(const AppInventoryItem& /*item*/, const URL& /*url*/) {
    return false;
}

bool isNetBirdPublisherPackage(const AppInventoryItem& /*item*/,
                               const std::optional<URL>& /*url*/) {
    return false;
}

} // namespace veltrane
