#include "Veltrane/Vendors/AndroidStudio/AndroidStudioBuildRule.h"

namespace veltrane {

AppInventoryItem applyAndroidStudioBuildRule(const AppInventoryItem& item) {
    return item;
}

} // namespace veltrane
