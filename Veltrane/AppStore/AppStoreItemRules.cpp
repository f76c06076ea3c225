#include "Veltrane/AppStore/AppStoreItemRules.h"

namespace veltrane {

bool hasNewerAppleListing(const AppInventoryItem& /*item*/) {
    return false;
}

bool isNativeMacApp(const AppInventoryItem& /*item*/) {
    return true;
}

} // namespace veltrane
