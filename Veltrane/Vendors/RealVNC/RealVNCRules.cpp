#include "Veltrane/Vendors/RealVNC/RealVNCRules.h"

namespace veltrane {

bool hasNewerRealVNCConnectRelease(const AppInventoryItem& /*item*/) {
    return false;
}

bool isRealVNCConnectItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
