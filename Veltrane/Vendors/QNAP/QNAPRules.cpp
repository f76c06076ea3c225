#include "Veltrane/Vendors/QNAP/QNAPRules.h"

namespace veltrane {

bool isQfinderPublisherDownloadItem(const AppInventoryItem& /*item*/,
                                    const std::optional<URL>& /*url*/) {
    return false;
}

bool needsQfinderInstallationRepair(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
