#include "Veltrane/Vendors/Boom3D/Boom3DRules.h"

namespace veltrane {

bool isBoom3DItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
