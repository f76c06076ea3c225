#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Views/UpdateHealthRecovery.h"

#include "tests/support/LogCapture.h"

namespace veltrane {
namespace {

using Status = VeltraneNotificationAuthorizationStatus;
using State = DiagnosticsHealthState;
using Action = DiagnosticsHealthAction;
using Kind = UpdateHealthRecoveryError::Kind;

DiagnosticsHealthItem row(std::string id, State state, std::vector<Action> actions = {}) {
    return DiagnosticsHealthItem{std::move(id), "Row", state, "detail", false, std::move(actions)};
}

TEST(UpdateHealthRecovery, DefaultRecoveryActions) {
    EXPECT_EQ(withDefaultRecoveryActions(row("network-proxy", State::failed)).actions,
              (std::vector<Action>{
                  Action::openSettings("Network Settings", VeltraneSettingsDestination::network),
                  Action::refreshHealth()}));
    EXPECT_EQ(withDefaultRecoveryActions(row("catalog-api", State::warning)).actions,
              (std::vector<Action>{
                  Action::openSettings("Catalog Settings", VeltraneSettingsDestination::scans),
                  Action::refreshHealth()}));
    EXPECT_EQ(withDefaultRecoveryActions(row("catalog-api", State::disabled)).actions.size(), 2u);
    for (const State state : {State::grant, State::ok, State::checking, State::informational}) {
        EXPECT_EQ(withDefaultRecoveryActions(row("network-proxy", state)),
                  row("network-proxy", state));
    }
    const auto own = row("catalog-api", State::failed, {Action::enableNotifications()});
    EXPECT_EQ(withDefaultRecoveryActions(own), own);
    EXPECT_EQ(withDefaultRecoveryActions(row("disk", State::failed)), row("disk", State::failed));
}

TEST(UpdateHealthRecovery, NotificationRow) {
    for (const Status status : {Status::notDetermined, Status::authorized, Status::denied}) {
        const auto off = notificationHealthItem(false, status);
        EXPECT_EQ(off.state, State::disabled);
        EXPECT_EQ(off.actions, (std::vector<Action>{Action::enableNotifications()}));
    }
    const auto undecided = notificationHealthItem(true, Status::notDetermined);
    EXPECT_EQ(undecided.id, "notifications");
    EXPECT_EQ(undecided.title, "Notifications");
    EXPECT_EQ(undecided.state, State::warning);
    EXPECT_EQ(undecided.detail,
              "Allow notifications so Veltrane can tell you when updates are ready.");
    const auto allowed = notificationHealthItem(true, Status::authorized);
    EXPECT_EQ(allowed.state, State::ok);
    EXPECT_TRUE(allowed.actions.empty());
    const auto blocked = notificationHealthItem(true, Status::denied);
    EXPECT_EQ(blocked.state, State::warning);
    EXPECT_EQ(blocked.actions, (std::vector<Action>{Action::openSystemSettings(
                                   DiagnosticsSystemSettingsPage::notifications)}));
}

TEST(UpdateHealthRecovery, ErrorDescriptions) {
    EXPECT_EQ(
        UpdateHealthRecoveryError::appStoreCheckIncomplete({"Pages", "Numbers"}).errorDescription(),
        "The App Store could not confirm updates for: Pages, Numbers. Open the App Store "
        "to check your account, then try again.");
    EXPECT_EQ(UpdateHealthRecoveryError::couldNotOpenSettings().errorDescription(),
              "macOS could not open Settings. Open System Settings from the Apple menu.");
    EXPECT_EQ(UpdateHealthRecoveryError::busy().kind(), Kind::busy);
}

TEST(UpdateHealthRecovery, SettingsPagesOpenTheirDeepLinks) {
    FakeWorkspace workspace;
    openSystemSettingsPage(workspace, DiagnosticsSystemSettingsPage::fullDiskAccess);
    ASSERT_EQ(workspace.opened.size(), 1u);
    EXPECT_EQ(workspace.opened[0].absoluteString(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
    EXPECT_EQ(settingsURL(DiagnosticsSystemSettingsPage::appManagement).absoluteString(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_AppBundles");
    workspace.openResult = false;
    try {
        openSystemSettingsPage(workspace, DiagnosticsSystemSettingsPage::notifications);
        FAIL() << "expected couldNotOpenSettings";
    } catch (const UpdateHealthRecoveryError& error) {
        EXPECT_EQ(error.kind(), Kind::couldNotOpenSettings);
    }
    // Linux has no such settings pages: the refusal is honest.
    LinuxWorkspace linux;
    EXPECT_FALSE(linux.open(notificationSettingsURL()));
}

class EnableNotificationsTest : public ::testing::Test {
protected:
    FakeNotificationPoster notifications;
    veltrane::testing::LogCapture log;
    bool preferenceOn = false;
    int settingsOpened = 0;
    bool settingsOpen = true;

    std::string enable() {
        return enableUpdateNotifications(
            notifications, [&] { preferenceOn = true; },
            [&] {
                ++settingsOpened;
                return settingsOpen;
            },
            log);
    }
};

TEST_F(EnableNotificationsTest, AlreadyAuthorized) {
    notifications.settings.authorizationStatus = Status::authorized;
    EXPECT_EQ(enable(), "Notifications are ready.");
    EXPECT_TRUE(preferenceOn);
    EXPECT_EQ(notifications.requests, 0);
}

TEST_F(EnableNotificationsTest, UserAnswersThePrompt) {
    notifications.onRequest = [](FakeNotificationPoster& poster) {
        poster.settings.authorizationStatus = Status::authorized;
        return true;
    };
    EXPECT_EQ(enable(), "Notifications are ready.");
    EXPECT_EQ(notifications.requests, 1);

    notifications.settings.authorizationStatus = Status::notDetermined;
    notifications.onRequest = [](FakeNotificationPoster& poster) {
        poster.settings.authorizationStatus = Status::denied;
        return false;
    };
    EXPECT_EQ(enable(), "Notifications are still off in macOS. You can enable them in Notification "
                        "Settings.");
    EXPECT_EQ(settingsOpened, 0);
}

TEST_F(EnableNotificationsTest, DeniedOpensSettingsOrFails) {
    notifications.settings.authorizationStatus = Status::denied;
    EXPECT_EQ(enable(), "Allow notifications for Veltrane in System Settings, then return here.");
    settingsOpen = false;
    preferenceOn = false;
    EXPECT_THROW(static_cast<void>(enable()), UpdateHealthRecoveryError);
    EXPECT_TRUE(preferenceOn); // stays on although the repair failed
}

TEST_F(EnableNotificationsTest, RefusedAuthorizationIsLoggedAndExplained) {
    notifications.onRequest = [](FakeNotificationPoster&) -> bool {
        throw NotificationAuthorizationError("UNErrorDomain", 1, "not allowed");
    };
    EXPECT_EQ(enable(), "macOS could not enable notifications. Check whether Veltrane is allowed "
                        "in Notification Settings.");
    EXPECT_EQ(log.messages("notification-permission"),
              (std::vector<std::string>{"macOS rejected notification authorization; "
                                        "domain=UNErrorDomain; code=1. Opening Notification "
                                        "Settings."}));
    EXPECT_EQ(log.entries().at(0).level, LogLevel::warning);
    settingsOpen = false;
    EXPECT_THROW(static_cast<void>(enable()), UpdateHealthRecoveryError);

    // Other failures pass unchanged.
    notifications.onRequest = [](FakeNotificationPoster&) -> bool {
        throw NotificationAuthorizationError("UNErrorDomain", 2, "other");
    };
    EXPECT_THROW(static_cast<void>(enable()), NotificationAuthorizationError);
    notifications.onRequest = [](FakeNotificationPoster&) -> bool {
        throw std::runtime_error("broken");
    };
    EXPECT_THROW(static_cast<void>(enable()), std::runtime_error);
}

TEST_F(EnableNotificationsTest, LinuxPosterNeverClaimsAuthorization) {
    LinuxNotificationPoster linux;
    EXPECT_EQ(linux.notificationSettings().authorizationStatus, Status::denied);
    EXPECT_FALSE(linux.requestAuthorization());
    LinuxWorkspace workspace;
    EXPECT_THROW(static_cast<void>(enableUpdateNotifications(
                     linux, [&] { preferenceOn = true; },
                     [&] { return workspace.open(notificationSettingsURL()); }, log)),
                 UpdateHealthRecoveryError);
}

} // namespace
} // namespace veltrane
