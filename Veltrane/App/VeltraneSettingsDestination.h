#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The pages of the Settings window.
enum class VeltraneSettingsDestination { general, updates, scans, permissions, backups, network };

inline constexpr auto veltraneSettingsDestinationRawValues =
    makeRawValueTable<VeltraneSettingsDestination>({
        {VeltraneSettingsDestination::general, "general"},
        {VeltraneSettingsDestination::updates, "updates"},
        {VeltraneSettingsDestination::scans, "scans"},
        {VeltraneSettingsDestination::permissions, "permissions"},
        {VeltraneSettingsDestination::backups, "backups"},
        {VeltraneSettingsDestination::network, "network"},
    });
[[nodiscard]] inline std::string_view toRawValue(VeltraneSettingsDestination value) {
    return veltraneSettingsDestinationRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<VeltraneSettingsDestination>
fromRawValue(std::string_view raw, std::type_identity<VeltraneSettingsDestination>) {
    return veltraneSettingsDestinationRawValues.fromRaw(raw);
}

// The preference that switches update notifications on or off.
inline constexpr std::string_view updateNotificationsEnabledKey = "updateNotificationsEnabled";

// Deep links into the system's settings.
[[nodiscard]] const URL& notificationSettingsURL();
[[nodiscard]] const URL& appManagementSettingsURL();
[[nodiscard]] const URL& fullDiskAccessSettingsURL();

} // namespace veltrane
