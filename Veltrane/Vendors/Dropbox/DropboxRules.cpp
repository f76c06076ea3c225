#include "Veltrane/Vendors/Dropbox/DropboxRules.h"

namespace veltrane {

std::optional<AppVersionMetadata>
dropboxInstalledVersionMetadata(const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

bool isDropboxPublisherInstaller(const AppInventoryItem& /*item*/, const URL& /*url*/) {
    return false;
}

} // namespace veltrane
