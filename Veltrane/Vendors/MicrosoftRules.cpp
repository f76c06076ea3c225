#include "Veltrane/Vendors/MicrosoftRules.h"

namespace veltrane {

bool isMicrosoftOfficeBundleIdentifier(std::string_view /*lowercasedBundleIdentifier*/) {
    return false;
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
