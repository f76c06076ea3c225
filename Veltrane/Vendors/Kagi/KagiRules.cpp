#include "Veltrane/Vendors/Kagi/KagiRules.h"

namespace veltrane {

bool isKagiReleaseCandidateFeedItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
