#include "Veltrane/App/VeltraneSettingsDestination.h"

#include <stdexcept>

namespace veltrane {

namespace {

URL constantURL(std::string_view text) {
    // The texts are constants of ours; a failure here is a programming error.
    auto url = URL::fromString(text);
    if (!url) {
        throw std::logic_error("invalid constant URL");
    }
    return *url;
}

} // namespace

const URL& notificationSettingsURL() {
    static const URL url =
        constantURL("x-apple.systempreferences:com.apple.Notifications-Settings.extension");
    return url;
}

const URL& appManagementSettingsURL() {
    static const URL url =
        constantURL("x-apple.systempreferences:com.apple.preference.security?Privacy_AppBundles");
    return url;
}

const URL& fullDiskAccessSettingsURL() {
    static const URL url =
        constantURL("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
    return url;
}

} // namespace veltrane
