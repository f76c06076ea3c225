#include "Veltrane/Plugins/EditorExtensionRules.h"

namespace veltrane {

bool isObsidianNativeUpdateCandidate(const AppInventoryItem& /*item*/) {
    return false;
}

bool isUpdatableJetBrainsPlugin(const AppInventoryItem& /*item*/) {
    return false;
}

bool isUpdatableObsidianPlugin(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
