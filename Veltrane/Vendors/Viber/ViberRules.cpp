#include "Veltrane/Vendors/Viber/ViberRules.h"

namespace veltrane {

bool hasReviewedViberUpdate(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
