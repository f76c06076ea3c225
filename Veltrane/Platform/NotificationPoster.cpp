#include "Veltrane/Platform/NotificationPoster.h"

#include <utility>

#include <fmt/format.h>

namespace veltrane {

NotificationAuthorizationError::NotificationAuthorizationError(std::string domain, int code,
                                                               std::string message)
    : Error(std::move(message),
            fmt::format("NotificationAuthorizationError(domain: {}, code: {})", domain, code))
    , domain_(std::move(domain))
    , code_(code) {}

VeltraneNotificationSettings LinuxNotificationPoster::notificationSettings() {
    return VeltraneNotificationSettings{VeltraneNotificationAuthorizationStatus::denied,
                                        VeltraneNotificationSettingStatus::notSupported};
}

bool LinuxNotificationPoster::requestAuthorization() {
    return false;
}

} // namespace veltrane
