#include "Veltrane/Vendors/Paragon/ParagonRules.h"

namespace veltrane {

bool isParagonNTFSInstallerOpenedItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
