#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Updates/MacOSSoftwareUpdate.h"
#include "Veltrane/Updates/MacOSSystemVersion.h"

namespace veltrane {

struct SOFAMacOSSecurityStatus;

// Runs the system's software update listing. The scanner value holds one where the tool exists.
class MacOSSoftwareUpdateChecker {
public:
    virtual ~MacOSSoftwareUpdateChecker() = default;

    // Never throws: a listing that cannot be run or read is `unavailable` or `partialUpdates`.
    [[nodiscard]] virtual MacOSSoftwareUpdateCheckResult check(std::stop_token stop) const = 0;
};

// Builds the inventory item of one offer from the offer, the running system's version, the
// offer's security status (null: none) and the check date. Belongs with the checker; the scanner
// holds it beside the checker.
using MacOSSoftwareUpdateItemBuilder = std::function<AppInventoryItem(
    const MacOSSoftwareUpdate& offer, const MacOSSystemVersion& systemVersion,
    const std::shared_ptr<const SOFAMacOSSecurityStatus>& status, Date checkedAt)>;

} // namespace veltrane
