#pragma once

#include <stop_token>
#include <vector>

#include "Veltrane/Support/JSON.h"

namespace veltrane {

// One reviewed nested-inventory policy of the hosted catalog (one per host application). The
// scanner never reads into it: it hands the policies from the hosted catalog to the nested
// inventory scan unchanged, so the decoded document is carried whole.
struct CatalogInventoryPolicy {
    nlohmann::json document;

    bool operator==(const CatalogInventoryPolicy&) const = default;
};

// The hosted catalog's source of reviewed nested-inventory policies.
class CatalogInventoryPolicyProvider {
public:
    virtual ~CatalogInventoryPolicyProvider() = default;

    // The reviewed policies. Throws on any failure (transport, size, decoding, too many
    // policies); CancellationError when `stop` is requested.
    [[nodiscard]] virtual std::vector<CatalogInventoryPolicy>
    inventoryPolicies(std::stop_token stop) const = 0;
};

} // namespace veltrane
