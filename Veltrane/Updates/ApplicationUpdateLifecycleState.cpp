#include "Veltrane/Updates/ApplicationUpdateLifecycleState.h"

#include <stdexcept>

namespace veltrane {

std::set<std::string> ApplicationUpdateLifecycleState::activeApplicationIDs() const {
    std::set<std::string> ids = installingApplicationIDs;
    for (const auto* set :
         {&updatingWithMicrosoftAutoUpdateIDs, &updatingWithGoogleSoftwareUpdateIDs,
          &updatingWithAdobeRemoteUpdateManagerIDs, &updatingWithDockerDesktopIDs,
          &updatingWithHomebrewIDs, &updatingWithVendorManagedIDs}) {
        ids.insert(set->begin(), set->end());
    }
    return ids;
}

bool ApplicationUpdateLifecycleState::hasActivity() const {
    for (const auto* set :
         {&downloadingApplicationIDs, &installingApplicationIDs,
          &updatingWithMicrosoftAutoUpdateIDs, &updatingWithGoogleSoftwareUpdateIDs,
          &updatingWithAdobeRemoteUpdateManagerIDs, &updatingWithDockerDesktopIDs,
          &updatingWithHomebrewIDs, &updatingWithVendorManagedIDs, &quittingApplicationIDs}) {
        if (!set->empty()) {
            return true;
        }
    }
    return !progressByApplicationID.empty();
}

void ApplicationUpdateLifecycleState::setVendorUpdating(bool updating, const std::string& id,
                                                        VendorUpdateExecutionRoute route) {
    auto& ids = idsUpdatingWith(route);
    if (updating) {
        ids.insert(id);
    } else {
        ids.erase(id);
    }
}

std::set<std::string>&
ApplicationUpdateLifecycleState::idsUpdatingWith(VendorUpdateExecutionRoute route) {
    switch (route) {
    case VendorUpdateExecutionRoute::microsoftAutoUpdate:
        return updatingWithMicrosoftAutoUpdateIDs;
    case VendorUpdateExecutionRoute::googleSoftwareUpdate:
        return updatingWithGoogleSoftwareUpdateIDs;
    case VendorUpdateExecutionRoute::adobeRemoteUpdateManager:
        return updatingWithAdobeRemoteUpdateManagerIDs;
    case VendorUpdateExecutionRoute::dockerDesktop:
        return updatingWithDockerDesktopIDs;
    case VendorUpdateExecutionRoute::homebrew:
        return updatingWithHomebrewIDs;
    }
    throw std::invalid_argument("VendorUpdateExecutionRoute value without a case");
}

} // namespace veltrane
