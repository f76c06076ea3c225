#pragma once

#include <map>
#include <set>
#include <string>

#include "Veltrane/Updates/ApplicationUpdateOperationProgress.h"
#include "Veltrane/Updates/VendorUpdateExecutionRoute.h"

namespace veltrane {

// Which inventory items are somewhere in the update pipeline right now, with the progress shown
// for each. Every set holds item ids. The view model keeps one value on the main thread; scans and
// rechecks consult it to leave items with an install under way alone. Not stored.
struct ApplicationUpdateLifecycleState {
    std::set<std::string> downloadingApplicationIDs{};
    std::set<std::string> installingApplicationIDs{};
    std::set<std::string> updatingWithMicrosoftAutoUpdateIDs{};
    std::set<std::string> updatingWithGoogleSoftwareUpdateIDs{};
    std::set<std::string> updatingWithAdobeRemoteUpdateManagerIDs{};
    std::set<std::string> updatingWithDockerDesktopIDs{};
    std::set<std::string> updatingWithHomebrewIDs{};
    // Another vendor-managed route; it has no `VendorUpdateExecutionRoute`, so its users change
    // it directly.
    std::set<std::string> updatingWithVendorManagedIDs{};
    // Applications being asked to quit before their update.
    std::set<std::string> quittingApplicationIDs{};
    // Applications that were quit for an update.
    std::set<std::string> applicationsStoppedForUpdateIDs{};
    std::map<std::string, ApplicationUpdateOperationProgress> progressByApplicationID{};

    bool operator==(const ApplicationUpdateLifecycleState&) const = default;

    // Items being installed or updated through any updater route. Items that are only
    // downloading, quitting or stopped are not in it.
    [[nodiscard]] std::set<std::string> activeApplicationIDs() const;

    // Whether anything is under way: an id in any set but the stopped-for-update one, or a
    // progress entry. Applications stopped for an update alone are no activity.
    [[nodiscard]] bool hasActivity() const;

    // Inserts `id` into (`updating` true) or removes it from the set of `route`.
    void setVendorUpdating(bool updating, const std::string& id, VendorUpdateExecutionRoute route);

private:
    // The set that `route` maps to.
    [[nodiscard]] std::set<std::string>& idsUpdatingWith(VendorUpdateExecutionRoute route);
};

} // namespace veltrane
