#include "Veltrane/Vendors/FuseT/FuseTRules.h"

namespace veltrane {

bool isFuseTFSKitServer(std::string_view bundleIdentifier, std::string_view teamIdentifier,
                        AppInventoryItem::SigningStatus signingStatus) {
    return bundleIdentifier == "org.fuset.fskit-srv" && !teamIdentifier.empty() &&
           signingStatus == AppInventoryItem::SigningStatus::valid;
}

} // namespace veltrane
