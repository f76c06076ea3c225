#include "Veltrane/Updates/UpdateScanCategories.h"

#include <string>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/PluginInventoryCategory.h"
#include "Veltrane/Platform/UserDefaults.h"

namespace veltrane {

namespace {

bool readSwitch(const UserDefaultsReader& defaults, std::string_view key) {
    return !defaults.objectForKey(key).has_value() || defaults.boolForKey(key);
}

bool hasPrefixes(const AppInventoryItem& item, std::string_view pathPrefix,
                 std::string_view bundleIdentifierPrefix) {
    return item.path.starts_with(pathPrefix) &&
           item.bundleIdentifier.starts_with(bundleIdentifierPrefix);
}

} // namespace

UpdateScanCategories UpdateScanCategories::load(const UserDefaultsReader& defaults) {
    namespace keys = preference_keys;
    UpdateScanCategories categories;
    categories.plugins = readSwitch(defaults, keys::includeAppPluginsInUpdateChecks);
    categories.vscode = readSwitch(defaults, keys::includeVSCodeExtensionsInUpdateChecks);
    categories.npm = readSwitch(defaults, keys::includeNPMPackagesInUpdateChecks);
    categories.components = readSwitch(defaults, keys::includeSoftwareComponentsInUpdateChecks);
    categories.python = readSwitch(defaults, keys::includePythonPackagesInUpdateChecks);
    categories.cargo = readSwitch(defaults, keys::includeCargoPackagesInUpdateChecks);
    categories.composer = readSwitch(defaults, keys::includeComposerPackagesInUpdateChecks);
    categories.go = readSwitch(defaults, keys::includeGoPackagesInUpdateChecks);
    return categories;
}

bool UpdateScanCategories::includes(const AppInventoryItem& item) const {
    namespace key = identity_key;
    if (hasPrefixes(item, key::composerGlobalPathPrefix,
                    key::composerGlobalBundleIdentifierPrefix)) {
        return composer;
    }
    if (hasPrefixes(item, key::cargoPackagePathPrefix, key::cargoPackageBundleIdentifierPrefix)) {
        return cargo;
    }
    if (hasPrefixes(item, key::goToolPathPrefix, key::goToolBundleIdentifierPrefix)) {
        return go;
    }
    if (hasPrefixes(item, key::pythonPackagePathPrefix, key::pythonPackageBundleIdentifierPrefix)) {
        return python;
    }
    if (hasPrefixes(item, key::npmGlobalPathPrefix, key::npmGlobalBundleIdentifierPrefix)) {
        return npm;
    }
    if (item.catalogUpdatePolicy && item.catalogUpdatePolicy->nestedItem) {
        switch (item.catalogUpdatePolicy->nestedItem->adapter) {
        case CatalogInventoryAdapter::vscode:
            return vscode;
        case CatalogInventoryAdapter::jetbrains:
        case CatalogInventoryAdapter::obsidian:
            return plugins;
        default:
            return components;
        }
    }
    if (item.isAndroidStudioComponent()) {
        return item.catalogUpdatePolicy->androidStudioComponent->kind ==
                       AndroidStudioComponentIdentity::Kind::plugin
                   ? plugins
                   : components;
    }
    if (item.isAdobeComponent()) {
        return pluginInventoryCategoryForItem(item).has_value() ? plugins : components;
    }
    if (item.isAppleSoftwareUpdateComponent()) {
        return components;
    }
    return true;
}

std::vector<AppInventoryItem>
UpdateScanCategories::excludedItems(const std::vector<AppInventoryItem>& items) const {
    std::vector<AppInventoryItem> excluded;
    for (const AppInventoryItem& item : items) {
        if (includes(item)) {
            continue;
        }
        AppInventoryItem held = item;
        held.updateStatus = AppInventoryItem::UpdateStatus::unknown;
        held.latestVersion.reset();
        held.latestBuild.reset();
        held.latestVersionMetadata.reset();
        held.updateCheckedAt.reset();
        held.updateCheckError = std::string(disabledUpdateScanCategoryMessage);
        excluded.push_back(std::move(held));
    }
    return excluded;
}

} // namespace veltrane
