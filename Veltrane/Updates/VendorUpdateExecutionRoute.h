#pragma once

#include <array>
#include <stdexcept>
#include <string_view>

namespace veltrane {

// The publisher or package-manager updater that carries out one item's update. Not stored or sent,
// so it has no raw values; log lines name a route by its case name.
enum class VendorUpdateExecutionRoute {
    microsoftAutoUpdate,
    googleSoftwareUpdate,
    adobeRemoteUpdateManager,
    dockerDesktop,
    homebrew,
};

// Every route, in declaration order.
inline constexpr std::array<VendorUpdateExecutionRoute, 5> allVendorUpdateExecutionRoutes{
    VendorUpdateExecutionRoute::microsoftAutoUpdate,
    VendorUpdateExecutionRoute::googleSoftwareUpdate,
    VendorUpdateExecutionRoute::adobeRemoteUpdateManager,
    VendorUpdateExecutionRoute::dockerDesktop,
    VendorUpdateExecutionRoute::homebrew,
};

// The case name, for log lines.
[[nodiscard]] constexpr std::string_view caseName(VendorUpdateExecutionRoute route) {
    switch (route) {
    case VendorUpdateExecutionRoute::microsoftAutoUpdate:
        return "microsoftAutoUpdate";
    case VendorUpdateExecutionRoute::googleSoftwareUpdate:
        return "googleSoftwareUpdate";
    case VendorUpdateExecutionRoute::adobeRemoteUpdateManager:
        return "adobeRemoteUpdateManager";
    case VendorUpdateExecutionRoute::dockerDesktop:
        return "dockerDesktop";
    case VendorUpdateExecutionRoute::homebrew:
        return "homebrew";
    }
    throw std::invalid_argument("VendorUpdateExecutionRoute value without a case");
}

} // namespace veltrane
