#include "Veltrane/Vendors/Microsoft/MicrosoftRules.h"

#include <algorithm>
#include <array>
#include <vector>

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

namespace {

// The dotted pieces of a text when every piece is a non-empty run of ASCII digits.
std::optional<std::vector<std::string_view>> dottedNumericPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (piece.empty() ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        pieces.push_back(piece);
        if (dot == std::string_view::npos) {
            return pieces;
        }
        start = dot + 1;
    }
}

} // namespace

std::optional<std::string> oneDriveBuildForm(std::string_view offeredVersion,
                                             std::string_view installedBuild) {
    const auto offer = dottedNumericPieces(offeredVersion);
    const auto build = dottedNumericPieces(installedBuild);
    if (!offer || !build || offer->size() != 4 || build->size() != 3) {
        return std::nullopt;
    }
    std::string form((*offer)[0]);
    form += (*offer)[1];
    form += '.';
    form += (*offer)[2];
    form += '.';
    form += (*offer)[3];
    return form;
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
