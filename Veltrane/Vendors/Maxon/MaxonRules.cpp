#include "Veltrane/Vendors/Maxon/MaxonRules.h"

namespace veltrane {

bool isMaxonCinema4DItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
