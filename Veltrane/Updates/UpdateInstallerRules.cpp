#include "Veltrane/Updates/UpdateInstallerRules.h"

namespace veltrane {

bool isDirectTauriOrElectronArtifact(const AppInventoryItem& /*item*/) {
    return false;
}

bool isDirectTauriOrElectronUpdate(const AppInventoryItem& /*item*/) {
    return false;
}

bool meetsReviewedMacOSCeilingQualification(const AppInventoryItem& /*item*/,
                                            VeltraneArchitecture /*hostArchitecture*/,
                                            std::string_view /*macOSVersion*/) {
    return false;
}

bool qualifiesForInPlacePackageUpdate(const AppInventoryItem& /*item*/) {
    return false;
}

bool usesBrowserPackageInstallation(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
