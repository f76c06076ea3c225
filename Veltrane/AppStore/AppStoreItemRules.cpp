#include "Veltrane/AppStore/AppStoreItemRules.h"

namespace veltrane {

bool hasNewerAppleListing(const AppInventoryItem& /*item*/) {
    return false;
}

bool isNativeMacApp(const AppInventoryItem& /*item*/) {
    return true;
}

AppInventoryItem::UpdateStatus appStorePresentedStatus(const AppInventoryItem& item) {
    using Status = AppInventoryItem::UpdateStatus;
    if (!item.isAppStoreDistributed()) {
        return item.updateStatus;
    }
    const bool catalogIsOnlyEvidence =
        item.gaRelease &&
        item.gaRelease->evidenceSource == AppReleaseEvidenceSource::appStoreCatalog;
    if (!catalogIsOnlyEvidence || item.updateStatus == Status::sourceConflict ||
        hasNewerAppleListing(item)) {
        return item.updateStatus == Status::appStoreManaged ? Status::current : item.updateStatus;
    }
    return Status::current;
}

} // namespace veltrane
