#include "Veltrane/Vendors/Discord/DiscordRules.h"

namespace veltrane {

bool isDiscordSelfUpdatingItem(const AppInventoryItem& /*item*/) {
    return false;
}

bool isDiscordUpdateNewer(const AppInventoryItem& /*item*/) {
    return false;
}

} // namespace veltrane
