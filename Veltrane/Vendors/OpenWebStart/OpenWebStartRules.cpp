#include "Veltrane/Vendors/OpenWebStart/OpenWebStartRules.h"

namespace veltrane {

bool isOpenWebStartUnattendedInstallAvailable(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
