#include "Veltrane/Vendors/TikTok/TikTokRules.h"

namespace veltrane {

bool isTikTokLiveStudioPublisherItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
