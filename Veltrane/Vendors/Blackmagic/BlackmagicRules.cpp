#include "Veltrane/Vendors/Blackmagic/BlackmagicRules.h"

namespace veltrane {

std::optional<BlackmagicInstallerOwnership>
blackmagicInstallerOwnership(const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

bool isDaVinciResolveStandardInstall(const AppInventoryItem& /*item*/) {
    return false;
}

bool resolveDaVinciResolveDownload(const URL& /*url*/,
                                   const BlackmagicInstallerOwnership& /*ownership*/) {
    return false;
}

} // namespace veltrane
