#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

namespace {

bool isPackageRow(const AppInventoryItem& item, std::string_view pathPrefix,
                  std::string_view bundleIdentifierPrefix) {
    return item.path.starts_with(pathPrefix) &&
           item.bundleIdentifier.starts_with(bundleIdentifierPrefix);
}

} // namespace

bool AppInventoryItem::isGoToolRow() const {
    return isPackageRow(*this, identityKey::goToolPathPrefix,
                        identityKey::goToolBundleIdentifierPrefix);
}

bool AppInventoryItem::isComposerGlobalPackage() const {
    return isPackageRow(*this, identityKey::composerGlobalPathPrefix,
                        identityKey::composerGlobalBundleIdentifierPrefix);
}

bool AppInventoryItem::isCargoPackage() const {
    return isPackageRow(*this, identityKey::cargoPackagePathPrefix,
                        identityKey::cargoPackageBundleIdentifierPrefix);
}

bool AppInventoryItem::isNPMGlobalPackage() const {
    return isPackageRow(*this, identityKey::npmGlobalPathPrefix,
                        identityKey::npmGlobalBundleIdentifierPrefix);
}

bool AppInventoryItem::isPythonPackageRow() const {
    return isPackageRow(*this, identityKey::pythonPackagePathPrefix,
                        identityKey::pythonPackageBundleIdentifierPrefix);
}

bool AppInventoryItem::isHomebrewFormulaItem() const {
    return updateChannel == UpdateChannel::homebrewFormula &&
           path.starts_with(identityKey::homebrewFormulaPathPrefix);
}

bool AppInventoryItem::isHomebrewNonAppCaskItem() const {
    return updateChannel == UpdateChannel::homebrewCask &&
           path.starts_with(identityKey::homebrewCaskPathPrefix);
}

bool AppInventoryItem::isAdobeComponent() const {
    return path.starts_with(identityKey::adobeComponentPathPrefix);
}

bool AppInventoryItem::isAndroidStudioComponent() const {
    return catalogUpdatePolicy && catalogUpdatePolicy->androidStudioComponent &&
           path.starts_with(identityKey::androidComponentPathPrefix);
}

bool AppInventoryItem::isCatalogNestedItem() const {
    return catalogUpdatePolicy && catalogUpdatePolicy->nestedItem &&
           path.starts_with(identityKey::catalogItemPathPrefix);
}

bool AppInventoryItem::isAppleSoftwareUpdateComponent() const {
    return bundleIdentifier.starts_with(
        identityKey::appleSoftwareUpdateComponentBundleIdentifierPrefix);
}

} // namespace veltrane
