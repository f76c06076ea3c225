#include "Veltrane/Vendors/AndroidStudioBuildRule.h"

namespace veltrane {

AppInventoryItem applyAndroidStudioBuildRule(const AppInventoryItem& item) {
    return item;
}

} // namespace veltrane
