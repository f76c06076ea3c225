#include "Veltrane/Vendors/ZeroTier/ZeroTierRules.h"

namespace veltrane {

bool isZeroTierItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
