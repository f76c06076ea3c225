#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Updates/HomebrewFormulaUpdateProgress.h"

namespace veltrane {

// What the update of one application, package or plug-in is doing right now, for the list, the
// detail pane and the status card. One value per application id while an update runs.
struct ApplicationUpdateOperationProgress {
    // What runs. Not stored or sent, so it has no raw values.
    enum class Kind {
        downloading,
        installing,
        microsoftAutoUpdate,
        googleSoftwareUpdate,
        adobeRemoteUpdateManager,
        adobeAcrobatUpdater,
        dockerDesktop,
        homebrewFormula,
        vendorManaged,
        scanning,
        backingUp,
        restoring,
        quitting,
        relaunching,
        verifyingStability,
    };

    Kind kind = Kind::installing;
    std::string title;
    std::string message;
    std::string systemImage;
    std::optional<double> fractionCompleted;          // measured, 0...1
    std::optional<double> estimatedFractionCompleted; // assumed for the step, 0...1
    bool isActiveAppStoreProgress = false;
    bool isSharedHomebrewActivity = false;
    std::optional<HomebrewFormulaUpdateProgress::Phase> sharedHomebrewPhase;
    std::optional<std::set<std::string>> homebrewApplicationIDs;
    bool isAwaitingHomebrewBatchVerification = false;
    std::optional<std::string> homebrewPackageName;

    bool operator==(const ApplicationUpdateOperationProgress&) const = default;
};

} // namespace veltrane

template <>
struct std::hash<veltrane::ApplicationUpdateOperationProgress> {
    std::size_t operator()(const veltrane::ApplicationUpdateOperationProgress& value) const {
        return veltrane::hashFields(
            value.kind, value.title, value.message, value.systemImage, value.fractionCompleted,
            value.estimatedFractionCompleted, value.isActiveAppStoreProgress,
            value.isSharedHomebrewActivity, value.sharedHomebrewPhase, value.homebrewApplicationIDs,
            value.isAwaitingHomebrewBatchVerification, value.homebrewPackageName);
    }
};
