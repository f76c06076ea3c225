#include "Veltrane/Vendors/VMware/VMwareRules.h"

namespace veltrane {

bool isReviewedVMwareFusionItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isVMwareFusionItem(const AppInventoryItem& /*item*/) {
    return false;
}

std::optional<std::string> vmwareFusionOfferedVersionText(const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

} // namespace veltrane
