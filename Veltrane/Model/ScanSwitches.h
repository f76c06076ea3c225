#pragma once

#include <string_view>

#include "Veltrane/Platform/UserDefaults.h"

namespace veltrane {

namespace preference_keys {
// Whether a scan runs the Microsoft AutoUpdate checks and the matching scan step.
inline constexpr std::string_view microsoftAutoUpdateDetectionEnabled =
    "MicrosoftAutoUpdateDetectionEnabled";
// Whether a full scan starts the network preflight check beside the local inventory.
inline constexpr std::string_view scanConnectivityPreflightEnabled =
    "ScanConnectivityPreflightEnabled";
} // namespace preference_keys

// Scan switches have no registered default: a stored Boolean gives its value, anything else
// (missing, text, number) leaves the switch on. Callers pass the standard user defaults.
[[nodiscard]] bool isMicrosoftAutoUpdateDetectionEnabled(const UserDefaultsReader& defaults);
[[nodiscard]] bool isScanConnectivityPreflightEnabled(const UserDefaultsReader& defaults);

} // namespace veltrane
