#include "Veltrane/Plugins/PackageSourceText.h"

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppInventoryItemPresentation.h"

namespace veltrane {

std::string packageSourceName(const AppInventoryItem& item) {
    return localizedTitle(item.source);
}

std::string sourceExplanation(const AppInventoryItem& item) {
    return localizedHelp(item.source);
}

} // namespace veltrane
