#include "Veltrane/AppStore/AppStoreItemRules.h"

namespace veltrane {

bool hasNewerAppleListing(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
