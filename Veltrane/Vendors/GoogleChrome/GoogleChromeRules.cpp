#include "Veltrane/Vendors/GoogleChrome/GoogleChromeRules.h"

namespace veltrane {

bool isOfficialChromeStableDownload(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
