#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Platform/UserNotificationScheduler.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

// An authorization request the system refused, with the system's error domain and code.
class NotificationAuthorizationError : public Error {
public:
    // The domain of user-notification errors and its "notifications not allowed" code.
    static constexpr std::string_view userNotificationsDomain = "UNErrorDomain";
    static constexpr int notificationsNotAllowedCode = 1;

    NotificationAuthorizationError(std::string domain, int code, std::string message);

    [[nodiscard]] const std::string& domain() const { return domain_; }
    [[nodiscard]] int code() const { return code_; }

private:
    std::string domain_;
    int code_;
};

// The system's user notification center as far as authorization goes (the settings and badge
// gateway is UserNotificationScheduling; the two share the settings types). Calls block until the
// system answers; call them off the main thread.
class NotificationPoster {
public:
    virtual ~NotificationPoster() = default;

    [[nodiscard]] virtual VeltraneNotificationSettings notificationSettings() = 0;
    // Asks the user (alert, badge and sound). Returns whether it was granted; throws
    // NotificationAuthorizationError (or another error) when the request itself fails.
    virtual bool requestAuthorization() = 0;
};

// Linux: this build posts no desktop notifications, so it reports them as not allowed, and a
// request grants nothing. It never claims an authorization it cannot use.
class LinuxNotificationPoster final : public NotificationPoster {
public:
    [[nodiscard]] VeltraneNotificationSettings notificationSettings() override;
    bool requestAuthorization() override;
};

// For tests: answers from its fields and counts requests. `onRequest` may throw or change
// `settings` to play the user's answer.
class FakeNotificationPoster final : public NotificationPoster {
public:
    [[nodiscard]] VeltraneNotificationSettings notificationSettings() override {
        ++settingsReads;
        return settings;
    }
    bool requestAuthorization() override {
        ++requests;
        return onRequest ? onRequest(*this) : false;
    }

    VeltraneNotificationSettings settings;
    std::function<bool(FakeNotificationPoster&)> onRequest;
    int settingsReads = 0;
    int requests = 0;
};

} // namespace veltrane
