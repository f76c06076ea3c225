#include "Veltrane/Vendors/FileUtils/FileUtilsPublisherRule.h"

namespace veltrane {

AppInventoryItem applyFileUtilsPublisherRule(const AppInventoryItem& item) {
    return item;
}

} // namespace veltrane
