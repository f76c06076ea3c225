#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Vendors/Adobe/AdobeCreativeCloudUpdateResult.h"

namespace veltrane {

// What one Creative Cloud check found. The empty value has no updates, no components and no
// message.
struct AdobeCreativeCloudScanResults {
    // By item id (or component key).
    std::map<std::string, AdobeCreativeCloudUpdateResult> applicationUpdates;
    // The shared Adobe component rows.
    std::vector<AppInventoryItem> components;
    // Why the check could not be completed.
    std::optional<std::string> failureMessage;

    bool operator==(const AdobeCreativeCloudScanResults&) const = default;
};

// Checks the installed Adobe applications against Adobe's live product catalog. The scanner value
// holds one when the Adobe provider is configured.
class AdobeCreativeCloudUpdateScanner {
public:
    virtual ~AdobeCreativeCloudUpdateScanner() = default;

    // Throws when the check cannot be made.
    [[nodiscard]] virtual AdobeCreativeCloudScanResults
    scan(const std::vector<AppInventoryItem>& applications, std::stop_token stop) const = 0;
};

} // namespace veltrane
