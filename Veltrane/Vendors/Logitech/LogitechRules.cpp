#include "Veltrane/Vendors/Logitech/LogitechRules.h"

namespace veltrane {

bool isLogiOptionsPlusItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isLogiTunePublisherDownloadItem(const AppInventoryItem& /*item*/,
                                     const std::optional<URL>& /*url*/) {
    return false;
}

} // namespace veltrane
