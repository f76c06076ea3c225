#include "Veltrane/Views/DiagnosticsHealthItem.h"

namespace veltrane {

const URL& settingsURL(DiagnosticsSystemSettingsPage page) {
    switch (page) {
    case DiagnosticsSystemSettingsPage::notifications:
        return notificationSettingsURL();
    case DiagnosticsSystemSettingsPage::appManagement:
        return appManagementSettingsURL();
    case DiagnosticsSystemSettingsPage::fullDiskAccess:
        return fullDiskAccessSettingsURL();
    }
    return notificationSettingsURL();
}

} // namespace veltrane
