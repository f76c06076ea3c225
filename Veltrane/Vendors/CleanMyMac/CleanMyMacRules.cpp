#include "Veltrane/Vendors/CleanMyMac/CleanMyMacRules.h"

namespace veltrane {

bool isCleanMyMacPublisherArchive(const AppInventoryItem& /*item*/,
                                  const std::optional<URL>& /*url*/) {
    return false;
}

} // namespace veltrane
