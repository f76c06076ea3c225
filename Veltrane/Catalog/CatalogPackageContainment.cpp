#include "Veltrane/Catalog/CatalogPackageContainment.h"

namespace veltrane {

bool isCatalogPackageContainmentBlocked(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
