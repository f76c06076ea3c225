#include "Veltrane/Vendors/Hermes/HermesRules.h"

namespace veltrane {

bool isHermesAgentItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
