#include "Veltrane/Model/PluginInventoryCategory.h"

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/CatalogInventoryAdapter.h"
#include "Veltrane/Support/Localization.h"

namespace veltrane {

namespace {

constexpr std::string_view nestedPluginKind = "plugin";
constexpr std::string_view adobeCameraRawBundleIdentifier = "com.adobe.component.acr";

} // namespace

std::string title(PluginInventoryCategory category) {
    switch (category) {
    case PluginInventoryCategory::all:
        return localized("All Plug-ins");
    case PluginInventoryCategory::audio:
        return localized("Audio");
    case PluginInventoryCategory::photo:
        return localized("Photo");
    case PluginInventoryCategory::video:
        return localized("Video");
    case PluginInventoryCategory::devTools:
        return localized("DevTools");
    case PluginInventoryCategory::other:
        return localized("Other");
    }
    return localized("Other");
}

std::optional<PluginInventoryCategory>
pluginInventoryCategoryForItem(const AppInventoryItem& item) {
    const auto& policy = item.catalogUpdatePolicy;
    if (item.isAndroidStudioComponent() && policy && policy->androidStudioComponent &&
        policy->androidStudioComponent->kind == AndroidStudioComponentIdentity::Kind::plugin) {
        return PluginInventoryCategory::devTools;
    }
    if (item.isCatalogNestedItem() && policy && policy->nestedItem &&
        policy->nestedItem->kind == nestedPluginKind) {
        switch (policy->nestedItem->adapter) {
        case CatalogInventoryAdapter::vscode:
        case CatalogInventoryAdapter::jetbrains:
        case CatalogInventoryAdapter::obsidian:
            return PluginInventoryCategory::devTools;
        default:
            return PluginInventoryCategory::other;
        }
    }
    if (item.path.starts_with(identity_key::adobeComponentPathPrefix) &&
        item.bundleIdentifier == adobeCameraRawBundleIdentifier) {
        return PluginInventoryCategory::photo;
    }
    return std::nullopt;
}

} // namespace veltrane
