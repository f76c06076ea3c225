#include "Veltrane/Vendors/Synology/SynologyRules.h"

namespace veltrane {

bool isSynologyReviewedDownload(const AppInventoryItem& /*item*/,
                                const std::optional<URL>& /*url*/) {
    return false;
}

} // namespace veltrane
