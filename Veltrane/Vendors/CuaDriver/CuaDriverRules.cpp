#include "Veltrane/Vendors/CuaDriver/CuaDriverRules.h"

namespace veltrane {

bool hasCuaDriverInPlaceUpdate(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
