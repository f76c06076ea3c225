#include "Veltrane/Vendors/Parsec/ParsecRules.h"

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

bool isParsecItem(const AppInventoryItem& item) {
    if (item.signingStatus != AppInventoryItem::SigningStatus::valid ||
        text::lowercased(item.bundleIdentifier) != "tv.parsec.www" ||
        text::trimmed(item.teamIdentifier.value_or("")).empty()) {
        return false;
    }
    static const Regex runtimeVersion("^[0-9]+-[0-9]+[a-z]*$");
    return runtimeVersion.matchesEntirely(item.version) ||
           (item.installedVersionMetadata && !item.installedVersionMetadata->isActionable);
}

} // namespace veltrane
