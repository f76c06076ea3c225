#include "Veltrane/Updates/SystemSoftwareRules.h"

namespace veltrane {

bool appleSystemItemHasUpdate(const AppInventoryItem& /*item*/) {
    return false;
}

bool isAppleSystemApplication(const AppInventoryItem& /*item*/) {
    return false;
}

bool isXcodeCommandLineToolsItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
