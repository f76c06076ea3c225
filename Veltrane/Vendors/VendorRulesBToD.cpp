#include "Veltrane/Vendors/VendorRulesBToD.h"

namespace veltrane {

std::optional<BlackmagicInstallerOwnership>
blackmagicInstallerOwnership(const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

bool hasCuaDriverInPlaceUpdate(const AppInventoryItem& /*item*/) {
    return false;
}

bool isBoom3DItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isCascadeurPublisherDownloadItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isCiscoSecureClientItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isCleanMyMacPublisherArchive(const AppInventoryItem& /*item*/,
                                  const std::optional<URL>& /*url*/) {
    return false;
}

bool isDaVinciResolveStandardInstall(const AppInventoryItem& /*item*/) {
    return false;
}

bool isDiscordSelfUpdatingItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isDiscordUpdateNewer(const AppInventoryItem& /*item*/) {
    return false;
}

std::optional<AppVersionMetadata>
dropboxInstalledVersionMetadata(const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

bool isDropboxPublisherInstaller(const AppInventoryItem& /*item*/, const URL& /*url*/) {
    return false;
}

bool resolveDaVinciResolveDownload(const URL& /*url*/,
                                   const BlackmagicInstallerOwnership& /*ownership*/) {
    return false;
}

} // namespace veltrane
