#include "Veltrane/Updates/VendorInstallRouteRules.h"

namespace veltrane {

bool requiresPackageInstallRoute(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
