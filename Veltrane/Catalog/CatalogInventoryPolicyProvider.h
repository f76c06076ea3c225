#pragma once

#include <memory>
#include <stop_token>
#include <vector>

namespace veltrane {

// One reviewed nested-inventory policy of the hosted catalog (one per host application). The
// scanner only passes policies from the hosted catalog to the nested inventory scan, so the
// record stays opaque here; the nested inventory defines it.
struct CatalogInventoryPolicy;

using CatalogInventoryPolicyList = std::vector<std::shared_ptr<const CatalogInventoryPolicy>>;

// Where the reviewed nested-inventory policies come from: the hosted catalog when it is switched
// on. The scanner value holds none when the hosted catalog is off.
class CatalogInventoryPolicyProvider {
public:
    virtual ~CatalogInventoryPolicyProvider() = default;

    // The reviewed policies. Throws on any failure (transport, size, decoding).
    [[nodiscard]] virtual CatalogInventoryPolicyList
    inventoryPolicies(std::stop_token stop) const = 0;
};

} // namespace veltrane
