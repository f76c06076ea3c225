#include "Veltrane/Vendors/VendorRulesEToL.h"

#include <chrono>
#include <system_error>

#include "Veltrane/Support/Regex.h"

namespace veltrane {

std::optional<ReviewedInstalledExecutable>
matchingInstalledRelease(const EdenForgejoInstallPolicy& /*policy*/,
                         const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

bool isFigmaItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isFigmaPublisherDownloadURL(const URL& /*url*/, std::string_view /*version*/) {
    return false;
}

bool isFileUtilsEditionDownload(const URL& /*url*/, FileUtilsEdition /*edition*/) {
    return false;
}

bool isFuseTFSKitServer(std::string_view bundleIdentifier, std::string_view teamIdentifier,
                        AppInventoryItem::SigningStatus signingStatus) {
    return bundleIdentifier == "org.fuset.fskit-srv" && !teamIdentifier.empty() &&
           signingStatus == AppInventoryItem::SigningStatus::valid;
}

bool isHermesAgentItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isLogiOptionsPlusItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isLogiTunePublisherDownloadItem(const AppInventoryItem& /*item*/,
                                     const std::optional<URL>& /*url*/) {
    return false;
}

bool isOfficialChromeStableDownload(const AppInventoryItem& /*item*/) {
    return false;
}

bool isVerifiedFileUtilsItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isCalendarDateVersion(std::string_view text) {
    static const Regex form(R"(20[0-9]{2}\.[0-9]{2}\.[0-9]{2})");
    if (!form.matchesEntirely(text)) {
        return false;
    }
    const auto number = [&](std::size_t position, std::size_t length) {
        unsigned value = 0;
        for (const char digit : text.substr(position, length)) {
            value = value * 10 + static_cast<unsigned>(digit - '0');
        }
        return value;
    };
    const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(number(0, 4))},
                                           std::chrono::month{number(5, 2)},
                                           std::chrono::day{number(8, 2)}};
    return date.ok();
}

} // namespace veltrane
