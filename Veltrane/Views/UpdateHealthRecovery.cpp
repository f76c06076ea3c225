#include "Veltrane/Views/UpdateHealthRecovery.h"

#include <utility>

#include "Veltrane/Support/Localization.h"

namespace veltrane {

namespace {

using Status = VeltraneNotificationAuthorizationStatus;
using Action = DiagnosticsHealthAction;

std::string descriptionFor(UpdateHealthRecoveryError::Kind kind,
                           const std::vector<std::string>& names) {
    using Kind = UpdateHealthRecoveryError::Kind;
    switch (kind) {
    case Kind::busy:
        return localized("Wait for the current update activity to finish, then try again.");
    case Kind::unavailable:
        return localized(
            "This check is not available yet. Review update tools in Settings, then try again.");
    case Kind::applicationChanged:
        return localized("The affected apps have changed. Refresh Update Health and try again.");
    case Kind::couldNotOpenSettings:
        return localized(
            "macOS could not open Settings. Open System Settings from the Apple menu.");
    case Kind::appStoreCheckIncomplete: {
        std::string joined;
        for (const auto& name : names) {
            if (!joined.empty()) {
                joined += ", ";
            }
            joined += name;
        }
        return "The App Store could not confirm updates for: " + joined +
               ". Open the App Store to check your account, then try again.";
    }
    }
    return {};
}

std::string kindName(UpdateHealthRecoveryError::Kind kind) {
    using Kind = UpdateHealthRecoveryError::Kind;
    switch (kind) {
    case Kind::busy:
        return "busy";
    case Kind::unavailable:
        return "unavailable";
    case Kind::applicationChanged:
        return "applicationChanged";
    case Kind::couldNotOpenSettings:
        return "couldNotOpenSettings";
    case Kind::appStoreCheckIncomplete:
        return "appStoreCheckIncomplete";
    }
    return "unknown";
}

} // namespace

UpdateHealthRecoveryError::UpdateHealthRecoveryError(Kind kind, std::vector<std::string> names)
    : Error(descriptionFor(kind, names), "UpdateHealthRecoveryError." + kindName(kind))
    , kind_(kind)
    , names_(std::move(names)) {}

UpdateHealthRecoveryError UpdateHealthRecoveryError::busy() {
    return {Kind::busy, {}};
}
UpdateHealthRecoveryError UpdateHealthRecoveryError::unavailable() {
    return {Kind::unavailable, {}};
}
UpdateHealthRecoveryError UpdateHealthRecoveryError::applicationChanged() {
    return {Kind::applicationChanged, {}};
}
UpdateHealthRecoveryError UpdateHealthRecoveryError::couldNotOpenSettings() {
    return {Kind::couldNotOpenSettings, {}};
}
UpdateHealthRecoveryError
UpdateHealthRecoveryError::appStoreCheckIncomplete(std::vector<std::string> names) {
    return {Kind::appStoreCheckIncomplete, std::move(names)};
}

DiagnosticsHealthItem withDefaultRecoveryActions(DiagnosticsHealthItem item) {
    if (!item.actions.empty() || (item.state != DiagnosticsHealthState::warning &&
                                  item.state != DiagnosticsHealthState::disabled &&
                                  item.state != DiagnosticsHealthState::failed)) {
        return item;
    }
    if (item.id == "network-proxy") {
        item.actions = {Action::openSettings(localized("Network Settings"),
                                             VeltraneSettingsDestination::network),
                        Action::refreshHealth()};
    } else if (item.id == "catalog-api") {
        item.actions = {
            Action::openSettings(localized("Catalog Settings"), VeltraneSettingsDestination::scans),
            Action::refreshHealth()};
    }
    return item;
}

DiagnosticsHealthItem
notificationHealthItem(bool updateNotificationsEnabled,
                       VeltraneNotificationAuthorizationStatus authorization) {
    DiagnosticsHealthItem item;
    item.id = "notifications";
    item.title = localized("Notifications");
    item.isNetworkTransportFailure = false;
    if (!updateNotificationsEnabled) {
        item.state = DiagnosticsHealthState::disabled;
        item.detail =
            localized("Update notifications are off. Turn them on to hear when updates are ready.");
        item.actions = {Action::enableNotifications()};
        return item;
    }
    switch (authorization) {
    case Status::notDetermined:
        item.state = DiagnosticsHealthState::warning;
        item.detail =
            localized("Allow notifications so Veltrane can tell you when updates are ready.");
        item.actions = {Action::enableNotifications()};
        break;
    case Status::authorized:
        item.state = DiagnosticsHealthState::ok;
        item.detail = localized("Veltrane can notify you when updates are ready.");
        break;
    case Status::denied:
        item.state = DiagnosticsHealthState::warning;
        item.detail = localized("Notifications are blocked in macOS. Open Notification Settings "
                                "and allow notifications for Veltrane.");
        item.actions = {Action::openSystemSettings(DiagnosticsSystemSettingsPage::notifications)};
        break;
    }
    return item;
}

void openSystemSettingsPage(Workspace& workspace, DiagnosticsSystemSettingsPage page) {
    if (!workspace.open(settingsURL(page))) {
        throw UpdateHealthRecoveryError::couldNotOpenSettings();
    }
}

std::string enableUpdateNotifications(NotificationPoster& notifications,
                                      const std::function<void()>& enablePreference,
                                      const std::function<bool()>& openNotificationSettings,
                                      LogSink& log) {
    enablePreference();
    switch (notifications.notificationSettings().authorizationStatus) {
    case Status::denied:
        if (openNotificationSettings()) {
            return localized("Allow notifications for Veltrane in System Settings, then return "
                             "here.");
        }
        throw UpdateHealthRecoveryError::couldNotOpenSettings();
    case Status::authorized:
        break;
    case Status::notDetermined:
        try {
            static_cast<void>(notifications.requestAuthorization());
        } catch (const NotificationAuthorizationError& error) {
            if (error.domain() != NotificationAuthorizationError::userNotificationsDomain ||
                error.code() != NotificationAuthorizationError::notificationsNotAllowedCode) {
                throw;
            }
            log.write(LogEntry{
                std::string(notificationPermissionLogCategory), LogLevel::warning,
                "macOS rejected notification authorization; domain=" + error.domain() +
                    "; code=" + std::to_string(error.code()) + ". Opening Notification Settings."});
            if (openNotificationSettings()) {
                return localized("macOS could not enable notifications. Check whether Veltrane "
                                 "is allowed in Notification Settings.");
            }
            throw UpdateHealthRecoveryError::couldNotOpenSettings();
        }
        break;
    }
    if (notifications.notificationSettings().authorizationStatus == Status::authorized) {
        return localized("Notifications are ready.");
    }
    return localized("Notifications are still off in macOS. You can enable them in Notification "
                     "Settings.");
}

} // namespace veltrane
