#pragma once

#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Date.h"

namespace veltrane {

// The Logitech Options+ offer for one row.
struct LogitechOptionsUpdateResult {
    // The `id` of the row the offer belongs to.
    std::string applicationID;
    std::string availableVersion;
    // Carried with the offer, not written into the row.
    std::string vendorBuildID;
    Date checkedAt{};

    bool operator==(const LogitechOptionsUpdateResult&) const = default;
};

// Reads the update metadata of an installed Logitech Options+. The scanner value holds one when
// the provider is configured.
class LogitechOptionsUpdateScanner {
public:
    virtual ~LogitechOptionsUpdateScanner() = default;

    // At most one entry, keyed by `applicationID`. Throws when the metadata cannot be read.
    [[nodiscard]] virtual std::map<std::string, LogitechOptionsUpdateResult>
    scan(const std::vector<AppInventoryItem>& applications, std::stop_token stop) const = 0;
};

} // namespace veltrane
