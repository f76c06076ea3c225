#include "Veltrane/Vendors/AndroidStudioRules.h"

namespace veltrane {

bool isAndroidStudioApplicationItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isReviewedAndroidComponentItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
