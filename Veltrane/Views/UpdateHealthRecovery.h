#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Veltrane/Platform/NotificationPoster.h"
#include "Veltrane/Platform/Workspace.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Views/DiagnosticsHealthItem.h"

namespace veltrane {

// The debug-log category of refused notification authorizations.
inline constexpr std::string_view notificationPermissionLogCategory = "notification-permission";

// A repair of the update health page that failed, with a sentence the user can act on.
class UpdateHealthRecoveryError : public Error {
public:
    enum class Kind {
        busy,
        unavailable,
        applicationChanged,
        couldNotOpenSettings,
        appStoreCheckIncomplete
    };

    [[nodiscard]] static UpdateHealthRecoveryError busy();
    [[nodiscard]] static UpdateHealthRecoveryError unavailable();
    [[nodiscard]] static UpdateHealthRecoveryError applicationChanged();
    [[nodiscard]] static UpdateHealthRecoveryError couldNotOpenSettings();
    // The applications whose updates the App Store could not confirm, in order.
    [[nodiscard]] static UpdateHealthRecoveryError
    appStoreCheckIncomplete(std::vector<std::string> names);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::vector<std::string>& names() const { return names_; }
    // The user-facing sentence (also `what()`).
    [[nodiscard]] std::string errorDescription() const { return what(); }

private:
    UpdateHealthRecoveryError(Kind kind, std::vector<std::string> names);

    Kind kind_;
    std::vector<std::string> names_;
};

// The item with default repairs when it has none and its state calls for them: "Network Settings"
// and a refresh for "network-proxy", "Catalog Settings" and a refresh for "catalog-api", in the
// states warning, disabled and failed. Anything else is returned unchanged.
[[nodiscard]] DiagnosticsHealthItem withDefaultRecoveryActions(DiagnosticsHealthItem item);

// The notifications row from the application's switch and the system's authorization.
[[nodiscard]] DiagnosticsHealthItem
notificationHealthItem(bool updateNotificationsEnabled,
                       VeltraneNotificationAuthorizationStatus authorization);

// Opens a system settings page for a repair; throws couldNotOpenSettings when the system refuses.
void openSystemSettingsPage(Workspace& workspace, DiagnosticsSystemSettingsPage page);

// The "enable notifications" repair: switches the preference on (it stays on whatever follows),
// then asks the system as the authorization requires, and returns a confirmation sentence.
// Throws couldNotOpenSettings when a settings page cannot be opened, and passes on any
// authorization failure other than "not allowed" (which is logged and answered with a sentence).
// Blocks while the system answers.
[[nodiscard]] std::string
enableUpdateNotifications(NotificationPoster& notifications,
                          const std::function<void()>& enablePreference,
                          const std::function<bool()>& openNotificationSettings, LogSink& log);

} // namespace veltrane
