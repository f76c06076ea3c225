#include "Veltrane/Plugins/EditorExtensionRules.h"

#include "Veltrane/Model/AppInventoryItem.h"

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

InstallationMatchSubject makeInstallationMatchSubject(const AppInventoryItem& item) {
    InstallationMatchSubject subject;
    subject.applicationID = item.id;
    subject.bundleIdentifier = item.bundleIdentifier;
    subject.isCatalogNestedItem = item.isCatalogNestedItem();
    if (item.catalogUpdatePolicy) {
        subject.nestedItem = item.catalogUpdatePolicy->nestedItem;
    }
    return subject;
}

bool storedRecordMatchesItem(std::string_view applicationID, std::string_view bundleIdentifier,
                             const AppInventoryItem& item) {
    return ObsidianPluginInstallationIdentity::matches(makeInstallationMatchSubject(item),
                                                       applicationID, bundleIdentifier);
}

} // namespace veltrane
