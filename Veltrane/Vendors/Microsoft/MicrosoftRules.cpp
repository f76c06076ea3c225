#include "Veltrane/Vendors/Microsoft/MicrosoftRules.h"

#include <algorithm>
#include <array>

#include "Veltrane/Support/Text.h"

namespace veltrane {

const std::map<std::string, std::string, std::less<>>& microsoftAutoUpdateApplicationTable() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"com.microsoft.word", "MSWD2019"},        {"com.microsoft.excel", "XCEL2019"},
        {"com.microsoft.powerpoint", "PPT32019"},  {"com.microsoft.outlook", "OPIM2019"},
        {"com.microsoft.onenote.mac", "ONMC2019"}, {"com.microsoft.onedrive", "ONDR18"},
        {"com.microsoft.autoupdate2", "MSau04"},   {"com.microsoft.m365copilot", "MSCP10"},
        {"com.microsoft.rdc.macos", "MSRD10"},
    };
    return table;
}

bool isMicrosoftOfficeBundleIdentifier(std::string_view bundleIdentifier) {
    static constexpr std::array<std::string_view, 5> officeApplications = {
        "com.microsoft.word", "com.microsoft.excel", "com.microsoft.powerpoint",
        "com.microsoft.outlook", "com.microsoft.onenote.mac"};
    const std::string key = text::lowercased(bundleIdentifier);
    return microsoftAutoUpdateApplicationTable().contains(key) &&
           std::find(officeApplications.begin(), officeApplications.end(), key) !=
               officeApplications.end();
}

bool isMicrosoftTeamsItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isMicrosoftTeamsPublisherPackage(const URL& /*url*/, std::string_view /*version*/) {
    return false;
}

bool isOneDriveProductionTier() {
    return false;
}

bool isOneDrivePublisherPackage(const AppInventoryItem& /*item*/) {
    return false;
}

bool isOneDrivePublisherPackageURL(const URL& /*url*/, std::string_view /*version*/) {
    return false;
}

const std::map<std::string, MicrosoftEdgeReleaseChannel, std::less<>>&
microsoftEdgeReleaseChannels() {
    static const std::map<std::string, MicrosoftEdgeReleaseChannel, std::less<>> channels = {
        {"com.microsoft.edgemac", MicrosoftEdgeReleaseChannel::stable},
        {"com.microsoft.edgemac.beta", MicrosoftEdgeReleaseChannel::beta},
        {"com.microsoft.edgemac.canary", MicrosoftEdgeReleaseChannel::canary},
        {"com.microsoft.edgemac.dev", MicrosoftEdgeReleaseChannel::dev},
    };
    return channels;
}

std::optional<MicrosoftEdgeReleaseChannel>
microsoftEdgeReleaseChannel(std::string_view lowercasedBundleIdentifier) {
    const auto& channels = microsoftEdgeReleaseChannels();
    const auto found = channels.find(lowercasedBundleIdentifier);
    if (found == channels.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool isMicrosoftEdgePublisherPackageURL(const URL& /*url*/, std::string_view /*version*/,
                                        MicrosoftEdgeReleaseChannel /*channel*/) {
    return false;
}

} // namespace veltrane
