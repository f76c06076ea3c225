#include "Veltrane/Vendors/Figma/FigmaRules.h"

namespace veltrane {

bool isFigmaItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isFigmaPublisherDownloadURL(const URL& /*url*/, std::string_view /*version*/) {
    return false;
}

} // namespace veltrane
