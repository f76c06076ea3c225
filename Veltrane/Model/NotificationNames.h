#pragma once

#include <string_view>

namespace veltrane {

// Posted after every saved change of the ignore list; no sender, no payload.
inline constexpr std::string_view ignoredApplicationsDidChangeNotification =
    "VeltraneIgnoredApplicationsDidChange";

// Posted after every saved change of the snooze list; no sender, no payload.
inline constexpr std::string_view updateSnoozesDidChangeNotification =
    "VeltraneUpdateSnoozesDidChange";

} // namespace veltrane
