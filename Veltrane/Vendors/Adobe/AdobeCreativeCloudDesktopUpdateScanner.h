#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Date.h"

namespace veltrane {

// The outcome of checking Creative Cloud Desktop itself. A successful result has both versions
// and no failure; a failed one has neither version and the failure message.
struct AdobeCreativeCloudDesktopUpdateResult {
    std::optional<std::string> installedVersion;
    std::optional<std::string> availableVersion;
    Date checkedAt{};
    std::optional<std::string> failure;

    bool operator==(const AdobeCreativeCloudDesktopUpdateResult&) const = default;
};

// Checks Creative Cloud Desktop apart from the applications it manages. The scanner value holds
// one when the Adobe provider is configured.
class AdobeCreativeCloudDesktopUpdateScanner {
public:
    virtual ~AdobeCreativeCloudDesktopUpdateScanner() = default;

    // One entry per item id of the applications that are Creative Cloud Desktop. Never throws.
    [[nodiscard]] virtual std::map<std::string, AdobeCreativeCloudDesktopUpdateResult>
    scan(const std::vector<AppInventoryItem>& applications, std::stop_token stop) const = 0;
};

} // namespace veltrane
