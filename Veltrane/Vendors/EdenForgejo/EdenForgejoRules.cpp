#include "Veltrane/Vendors/EdenForgejo/EdenForgejoRules.h"

namespace veltrane {

std::optional<ReviewedInstalledExecutable>
matchingInstalledRelease(const EdenForgejoInstallPolicy& /*policy*/,
                         const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

} // namespace veltrane
