#include "Veltrane/Vendors/Cascadeur/CascadeurRules.h"

namespace veltrane {

bool isCascadeurPublisherDownloadItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
