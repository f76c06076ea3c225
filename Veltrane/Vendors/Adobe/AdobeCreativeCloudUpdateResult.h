#pragma once

#include <string>

#include "Veltrane/Support/Date.h"

namespace veltrane {

// The Creative Cloud offer for one inventory item (or one shared component row).
struct AdobeCreativeCloudUpdateResult {
    // The item's `id`, or "adobe-component:" followed by the trimmed, upper-cased SAP code.
    std::string applicationID;
    std::string sapCode; // as read from Adobe's database
    std::string installedVersion;
    std::string installedBuild;
    std::string availableVersion;
    std::string availableBuild;
    // When the catalog that supplied the offer was observed.
    Date checkedAt{};
    // The offer comes from a cached account catalog older than the live check.
    bool requiresCatalogRefresh = false;

    bool operator==(const AdobeCreativeCloudUpdateResult&) const = default;
};

} // namespace veltrane
