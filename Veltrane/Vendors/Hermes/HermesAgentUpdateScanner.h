#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Date.h"

namespace veltrane {

// Whether a Hermes Agent checkout is behind its published revision.
struct HermesAgentUpdateAvailability {
    enum class Kind { available, current };

    Kind kind = Kind::current;
    // For `available`: by how many commits the checkout is behind, when the check stated it.
    std::optional<std::int64_t> commitsBehind;

    bool operator==(const HermesAgentUpdateAvailability&) const = default;
};

// The outcome of one Hermes Agent check.
struct HermesAgentUpdateResult {
    // The `id` of the row that was checked.
    std::string applicationID;
    std::string installedVersion;
    std::string installedCommit;
    std::optional<std::string> targetCommit;
    HermesAgentUpdateAvailability availability;
    Date checkedAt{};
    std::optional<std::string> desktopVerificationError;

    bool operator==(const HermesAgentUpdateResult&) const = default;
};

// Checks installed Hermes Agent checkouts against their official revisions. The scanner value
// holds one when the provider is configured.
class HermesAgentUpdateScanner {
public:
    virtual ~HermesAgentUpdateScanner() = default;

    // By item id. Throws when the check cannot be made.
    [[nodiscard]] virtual std::map<std::string, HermesAgentUpdateResult>
    scan(const std::vector<AppInventoryItem>& applications, std::stop_token stop) const = 0;
};

} // namespace veltrane
