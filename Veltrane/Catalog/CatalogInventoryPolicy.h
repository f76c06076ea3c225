#pragma once

#include "Veltrane/Catalog/CatalogInventoryPolicyProvider.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

// One reviewed nested-inventory policy of the hosted catalog (one per host application). The
// scanner never reads into it: it hands the policies from the hosted catalog to the nested
// inventory scan unchanged, so the decoded document is carried whole.
struct CatalogInventoryPolicy {
    nlohmann::json document;

    bool operator==(const CatalogInventoryPolicy&) const = default;
};

} // namespace veltrane
