#include "Veltrane/Packages/PackageRowRules.h"

namespace veltrane {

bool canUpdateComposerPackage(const AppInventoryItem& /*item*/) {
    return false;
}

bool canUpdateCargoPackage(const AppInventoryItem& /*item*/) {
    return false;
}

bool canUpdateGoTool(const AppInventoryItem& /*item*/) {
    return false;
}

bool canUpdatePythonPackage(const AppInventoryItem& /*item*/) {
    return false;
}

bool isVerifiedPythonLauncherOffer(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
