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
    return isPackageRow(*this, identity_key::goToolPathPrefix,
                        identity_key::goToolBundleIdentifierPrefix);
}

bool AppInventoryItem::isComposerGlobalPackage() const {
    return isPackageRow(*this, identity_key::composerGlobalPathPrefix,
                        identity_key::composerGlobalBundleIdentifierPrefix);
}

bool AppInventoryItem::isCargoPackage() const {
    return isPackageRow(*this, identity_key::cargoPackagePathPrefix,
                        identity_key::cargoPackageBundleIdentifierPrefix);
}

bool AppInventoryItem::isNPMGlobalPackage() const {
    return isPackageRow(*this, identity_key::npmGlobalPathPrefix,
                        identity_key::npmGlobalBundleIdentifierPrefix);
}

bool AppInventoryItem::isPythonPackageRow() const {
    return isPackageRow(*this, identity_key::pythonPackagePathPrefix,
                        identity_key::pythonPackageBundleIdentifierPrefix);
}

bool AppInventoryItem::isHomebrewFormulaItem() const {
    return updateChannel == UpdateChannel::homebrewFormula &&
           path.starts_with(identity_key::homebrewFormulaPathPrefix);
}

bool AppInventoryItem::isHomebrewNonAppCaskItem() const {
    return updateChannel == UpdateChannel::homebrewCask &&
           path.starts_with(identity_key::homebrewCaskPathPrefix);
}

bool AppInventoryItem::isAdobeComponent() const {
    return path.starts_with(identity_key::adobeComponentPathPrefix);
}

bool AppInventoryItem::isAndroidStudioComponent() const {
    return catalogUpdatePolicy && catalogUpdatePolicy->androidStudioComponent &&
           path.starts_with(identity_key::androidComponentPathPrefix);
}

bool AppInventoryItem::isCatalogNestedItem() const {
    return catalogUpdatePolicy && catalogUpdatePolicy->nestedItem &&
           path.starts_with(identity_key::catalogItemPathPrefix);
}

bool AppInventoryItem::isAppleSoftwareUpdateComponent() const {
    return bundleIdentifier.starts_with(
        identity_key::appleSoftwareUpdateComponentBundleIdentifierPrefix);
}

} // namespace veltrane
