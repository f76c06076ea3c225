#include "Veltrane/Vendors/Cisco/CiscoRules.h"

namespace veltrane {

bool isCiscoSecureClientItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
