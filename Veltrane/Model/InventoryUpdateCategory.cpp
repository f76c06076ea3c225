#include "Veltrane/Model/InventoryUpdateCategory.h"

#include <string>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/PluginInventoryCategory.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// The nested-item kind of software components; the other kind is "plugin".
constexpr std::string_view componentNestedItemKind = "component";

bool isPlugin(const AppInventoryItem& item) {
    return pluginInventoryCategoryForItem(item).has_value();
}

bool isPackageRow(const AppInventoryItem& item) {
    return item.isGoToolRow() || item.isComposerGlobalPackage() || item.isCargoPackage() ||
           item.isNPMGlobalPackage() || item.isPythonPackageRow();
}

bool isComponent(const AppInventoryItem& item) {
    if (item.isAdobeComponent() && !isPlugin(item)) {
        return true;
    }
    if (item.isAndroidStudioComponent() && !isPlugin(item)) {
        return true;
    }
    if (item.isCatalogNestedItem() &&
        item.catalogUpdatePolicy->nestedItem->kind == componentNestedItemKind) {
        return true;
    }
    return item.isAppleSoftwareUpdateComponent();
}

bool isMacOS(const AppInventoryItem& item) {
    const bool system = item.source == AppInventoryItem::Source::system ||
                        item.updateChannel == AppInventoryItem::UpdateChannel::system;
    return system && !isComponent(item) && !isPlugin(item);
}

bool isInstallerPackageDownload(const AppInventoryItem& item) {
    if (!item.updateDownloadURL) {
        return false;
    }
    const std::string extension = text::lowercased(item.updateDownloadURL->pathExtension());
    return extension == "pkg" || extension == "mpkg";
}

bool isPackage(const AppInventoryItem& item) {
    if (isPackageRow(item)) {
        return true;
    }
    if (isMacOS(item) || item.isHomebrewFormulaItem() || isComponent(item) || isPlugin(item)) {
        return false;
    }
    return item.isHomebrewNonAppCaskItem() || isInstallerPackageDownload(item);
}

} // namespace

bool includes(InventoryUpdateCategory category, const AppInventoryItem& item) {
    switch (category) {
    case InventoryUpdateCategory::formulae:
        return item.isHomebrewFormulaItem();
    case InventoryUpdateCategory::packages:
        return isPackage(item);
    case InventoryUpdateCategory::plugins:
        return isPlugin(item);
    case InventoryUpdateCategory::components:
        return isComponent(item);
    case InventoryUpdateCategory::macOS:
        return isMacOS(item);
    case InventoryUpdateCategory::applications:
        return !isMacOS(item) && !item.isHomebrewFormulaItem() && !isPackage(item) &&
               !isComponent(item) && !isPlugin(item);
    }
    return false;
}

} // namespace veltrane
