#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Services/DebugLogMode.h"

// What the Debug Mode commands show and decide. Debug Mode is read once per launch, so a change
// takes effect only in a new process: these are the confirmation alerts that say so and the
// restart that starts a fresh instance. The user interface draws the alerts and runs the restart
// through the platform; the texts, choices and outcomes are decided here.
namespace veltrane {

enum class DebugLogAlertStyle { informational, warning };

// One modal alert: its message, informative text and buttons in order.
struct DebugLogAlert {
    DebugLogAlertStyle style = DebugLogAlertStyle::warning;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttonTitles;

    bool operator==(const DebugLogAlert&) const = default;
};

// A warning alert with the title as its message, the text as its informative text and one "OK".
[[nodiscard]] DebugLogAlert makeDebugLogAlert(std::string_view title, std::string_view text);

enum class DebugModeChangeChoice { restartNow, later, cancel };

// "Turn On Debug Mode?" / "Turn Off Debug Mode?" with "Restart Now", "Later", "Cancel".
[[nodiscard]] DebugLogAlert debugModeChangeAlert(bool turningOn);
// The first button is restartNow, the second later; anything else (the third, or the alert being
// closed: no button) is cancel.
[[nodiscard]] DebugModeChangeChoice debugModeChangeChoice(std::optional<std::size_t> buttonIndex);

// "Restart Veltrane?" with "Restart Now" and "Cancel".
[[nodiscard]] DebugLogAlert debugModeRestartAlert();
// True only for the first button.
[[nodiscard]] bool debugModeRestartConfirmed(std::optional<std::size_t> buttonIndex);

// The Debug Mode command after its alert: on cancel nothing changes and nothing restarts;
// otherwise the new state is stored in "debugModeEnabled" and written to disk, and on restartNow
// the answer is the state to relaunch with (nothing on later: the change waits for the next
// launch).
[[nodiscard]] std::optional<bool> applyDebugModeChangeChoice(DebugModeChangeChoice choice,
                                                             bool newState, UserDefaults& defaults);

// Whether the menu offers "Restart to Apply Debug Mode...": the stored preference differs from the
// state this process runs with.
[[nodiscard]] bool debugModeRestartIsPending(const DebugModeState& running,
                                             const UserDefaultsReader& defaults);
// The state "Restart to Apply Debug Mode..." relaunches with: the stored preference.
[[nodiscard]] bool storedDebugModePreference(const UserDefaultsReader& defaults);

// How to open a fresh instance of the application: activate it, make a new instance although one
// runs, and pass "--veltrane-debug-mode" alone for Debug Mode, no argument otherwise.
struct DebugModeRelaunchRequest {
    std::filesystem::path applicationBundle;
    bool activates = true;
    bool createsNewInstance = true;
    std::vector<std::string> arguments;

    bool operator==(const DebugModeRelaunchRequest&) const = default;
};

// Writes the defaults to disk first, so the new process reads the new preference, then describes
// the launch.
[[nodiscard]] DebugModeRelaunchRequest
prepareRelaunch(const std::filesystem::path& applicationBundle, bool debugMode,
                UserDefaults& defaults);

// After the launch: nothing on success (the application then terminates normally, recording and
// flushing its last line), else "Veltrane Could Not Restart" with the platform's description, and
// the running instance stays.
[[nodiscard]] std::optional<DebugLogAlert>
relaunchOutcomeAlert(const std::optional<std::string>& failureDescription);

} // namespace veltrane
