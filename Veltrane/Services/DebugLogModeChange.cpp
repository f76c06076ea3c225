#include "Veltrane/Services/DebugLogModeChange.h"

#include "Veltrane/Support/Localization.h"

namespace veltrane {

DebugLogAlert makeDebugLogAlert(std::string_view title, std::string_view text) {
    return DebugLogAlert{
        .style = DebugLogAlertStyle::warning,
        .messageText = std::string(title),
        .informativeText = std::string(text),
        .buttonTitles = {localized("OK")},
    };
}

DebugLogAlert debugModeChangeAlert(bool turningOn) {
    return DebugLogAlert{
        .style = DebugLogAlertStyle::informational,
        .messageText =
            turningOn ? localized("Turn On Debug Mode?") : localized("Turn Off Debug Mode?"),
        .informativeText =
            turningOn ? localized("Restart Veltrane to begin a new sanitized diagnostic session. "
                                  "Logs stay on this Mac unless you save or submit them from "
                                  "Help. File contents, credentials, and URL query values are "
                                  "not recorded.")
                      : localized("Restart Veltrane to stop diagnostic capture. Your most recent "
                                  "Debug Mode session remains available to save or submit."),
        .buttonTitles = {localized("Restart Now"), localized("Later"), localized("Cancel")},
    };
}

DebugModeChangeChoice debugModeChangeChoice(std::optional<std::size_t> buttonIndex) {
    if (buttonIndex == 0U) {
        return DebugModeChangeChoice::restartNow;
    }
    if (buttonIndex == 1U) {
        return DebugModeChangeChoice::later;
    }
    return DebugModeChangeChoice::cancel;
}

DebugLogAlert debugModeRestartAlert() {
    return DebugLogAlert{
        .style = DebugLogAlertStyle::informational,
        .messageText = localized("Restart Veltrane?"),
        .informativeText = localized("Restart now to apply the pending Debug Mode change."),
        .buttonTitles = {localized("Restart Now"), localized("Cancel")},
    };
}

bool debugModeRestartConfirmed(std::optional<std::size_t> buttonIndex) {
    return buttonIndex == 0U;
}

std::optional<bool> applyDebugModeChangeChoice(DebugModeChangeChoice choice, bool newState,
                                               UserDefaults& defaults) {
    if (choice == DebugModeChangeChoice::cancel) {
        return std::nullopt;
    }
    defaults.set(preference_keys::debugModeEnabled, PropertyListValue(newState));
    (void)defaults.synchronize(); // A failed write is reported by the defaults and retried.
    if (choice == DebugModeChangeChoice::restartNow) {
        return newState;
    }
    return std::nullopt;
}

bool storedDebugModePreference(const UserDefaultsReader& defaults) {
    return defaults.boolForKey(preference_keys::debugModeEnabled);
}

bool debugModeRestartIsPending(const DebugModeState& running, const UserDefaultsReader& defaults) {
    return storedDebugModePreference(defaults) != running.isActive();
}

DebugModeRelaunchRequest prepareRelaunch(const std::filesystem::path& applicationBundle,
                                         bool debugMode, UserDefaults& defaults) {
    (void)defaults.synchronize();
    DebugModeRelaunchRequest request{.applicationBundle = applicationBundle,
                                     .activates = true,
                                     .createsNewInstance = true,
                                     .arguments = {}};
    if (debugMode) {
        request.arguments.emplace_back(debugModeArgument);
    }
    return request;
}

std::optional<DebugLogAlert>
relaunchOutcomeAlert(const std::optional<std::string>& failureDescription) {
    if (!failureDescription) {
        return std::nullopt;
    }
    return makeDebugLogAlert(localized("Veltrane Could Not Restart"), *failureDescription);
}

} // namespace veltrane
