#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/RawValue.h"

namespace veltrane {

enum class VeltraneNotificationAuthorizationStatus { notDetermined, authorized, denied };
enum class VeltraneNotificationSettingStatus { notSupported, disabled, enabled };

// The notification settings as the application sees them.
struct VeltraneNotificationSettings {
    VeltraneNotificationAuthorizationStatus authorizationStatus =
        VeltraneNotificationAuthorizationStatus::notDetermined;
    VeltraneNotificationSettingStatus badgeSetting =
        VeltraneNotificationSettingStatus::notSupported;

    bool operator==(const VeltraneNotificationSettings&) const = default;
};

// The gateway to the system's user notification center that the services hold. Calls block until
// the center answers; they run on a worker, never on the main thread.
class UserNotificationScheduling {
public:
    virtual ~UserNotificationScheduling() = default;

    // The center's current settings; never fails (what cannot be read is denied / notSupported).
    [[nodiscard]] virtual VeltraneNotificationSettings notificationSettings() = 0;

    // Sets the application badge count of the notification center (0 removes it). Throws
    // veltrane::Error when the center refuses.
    virtual void setBadgeCount(long long count) = 0;
};

} // namespace veltrane
