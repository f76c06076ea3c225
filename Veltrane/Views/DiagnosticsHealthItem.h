#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "Veltrane/App/VeltraneSettingsDestination.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The system settings pages a repair can open.
enum class DiagnosticsSystemSettingsPage { notifications, appManagement, fullDiskAccess };

inline constexpr auto diagnosticsSystemSettingsPageRawValues =
    makeRawValueTable<DiagnosticsSystemSettingsPage>({
        {DiagnosticsSystemSettingsPage::notifications, "notifications"},
        {DiagnosticsSystemSettingsPage::appManagement, "appManagement"},
        {DiagnosticsSystemSettingsPage::fullDiskAccess, "fullDiskAccess"},
    });
[[nodiscard]] inline std::string_view toRawValue(DiagnosticsSystemSettingsPage value) {
    return diagnosticsSystemSettingsPageRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<DiagnosticsSystemSettingsPage>
fromRawValue(std::string_view raw, std::type_identity<DiagnosticsSystemSettingsPage>) {
    return diagnosticsSystemSettingsPageRawValues.fromRaw(raw);
}

// The settings deep link of the page.
[[nodiscard]] const URL& settingsURL(DiagnosticsSystemSettingsPage page);

// The state of a row of the update health page.
enum class DiagnosticsHealthState { ok, warning, grant, disabled, failed, checking, informational };

// The repair buttons of a row (the cases the diagnostics records use).
struct DiagnosticsHealthAction {
    struct OpenSettings {
        std::string title;
        VeltraneSettingsDestination destination = VeltraneSettingsDestination::general;
        bool operator==(const OpenSettings&) const = default;
    };
    struct OpenSystemSettings {
        DiagnosticsSystemSettingsPage page = DiagnosticsSystemSettingsPage::notifications;
        bool operator==(const OpenSystemSettings&) const = default;
    };
    struct EnableNotifications {
        bool operator==(const EnableNotifications&) const = default;
    };
    struct RefreshHealth {
        bool operator==(const RefreshHealth&) const = default;
    };

    std::variant<OpenSettings, OpenSystemSettings, EnableNotifications, RefreshHealth> value;

    [[nodiscard]] static DiagnosticsHealthAction openSettings(std::string title,
                                                              VeltraneSettingsDestination where) {
        return {OpenSettings{std::move(title), where}};
    }
    [[nodiscard]] static DiagnosticsHealthAction
    openSystemSettings(DiagnosticsSystemSettingsPage page) {
        return {OpenSystemSettings{page}};
    }
    [[nodiscard]] static DiagnosticsHealthAction enableNotifications() {
        return {EnableNotifications{}};
    }
    [[nodiscard]] static DiagnosticsHealthAction refreshHealth() { return {RefreshHealth{}}; }

    bool operator==(const DiagnosticsHealthAction&) const = default;
};

// One row of the update health page.
struct DiagnosticsHealthItem {
    std::string id;
    std::string title;
    DiagnosticsHealthState state = DiagnosticsHealthState::ok;
    std::string detail;
    bool isNetworkTransportFailure = false;
    std::vector<DiagnosticsHealthAction> actions;

    bool operator==(const DiagnosticsHealthItem&) const = default;
};

} // namespace veltrane
