#include "Veltrane/Vendors/FileUtils/FileUtilsRules.h"

namespace veltrane {

bool isFileUtilsEditionDownload(const URL& /*url*/, FileUtilsEdition /*edition*/) {
    return false;
}

bool isVerifiedFileUtilsItem(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
