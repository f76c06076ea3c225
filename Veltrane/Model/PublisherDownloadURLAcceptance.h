#pragma once

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Whether a download location (the offer itself or a redirect of it) is acceptable for an item
// that no publisher-specific acceptance rule covers. `oneDriveProductionFlag` says whether the
// Mac is in OneDrive's production tier.
[[nodiscard]] bool isAcceptedGeneralPublisherURL(const URL& url, bool oneDriveProductionFlag,
                                                 const AppInventoryItem& item,
                                                 const InventoryRuleEnvironment& environment);

} // namespace veltrane
