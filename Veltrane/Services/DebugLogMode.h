#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Platform/Environment.h"
#include "Veltrane/Platform/UserDefaults.h"

namespace veltrane {

namespace preference_keys {
// Whether the next launch records the debug log in full.
inline constexpr std::string_view debugModeEnabled = "debugModeEnabled";
} // namespace preference_keys

// The command-line argument that starts a process in Debug Mode whatever the preference says.
inline constexpr std::string_view debugModeArgument = "--veltrane-debug-mode";
// The environment variable that does the same with "1", "true", "yes" or "on".
inline constexpr std::string_view debugModeEnvironmentVariable = "VELTRANE_DEBUG_MODE";

// Whether this process records every debug-log line in full (on) or only the essential lines in
// reduced form (off). Decided once, when the process starts, and never re-read: the application
// resolves one value at launch and hands it to everything that asks, so a change of the
// preference takes effect only in the next process.
class DebugModeState {
public:
    explicit DebugModeState(bool active)
        : active_(active) {}

    // On when the preference "debugModeEnabled" is true (absent counts as false), when an
    // argument is exactly "--veltrane-debug-mode", or when VELTRANE_DEBUG_MODE, trimmed and
    // lower-cased, is "1", "true", "yes" or "on"; tested in that order.
    [[nodiscard]] static DebugModeState resolve(const UserDefaultsReader& defaults,
                                                const std::vector<std::string>& arguments,
                                                const EnvironmentLookup& environment);

    [[nodiscard]] bool isActive() const { return active_; }

private:
    bool active_;
};

} // namespace veltrane
