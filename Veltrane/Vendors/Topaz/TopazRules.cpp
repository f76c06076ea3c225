#include "Veltrane/Vendors/Topaz/TopazRules.h"

namespace veltrane {

bool isTopazPhotoAIPublisherPackage(const AppInventoryItem& /*item*/,
                                    const std::optional<URL>& /*url*/) {
    return false;
}

} // namespace veltrane
