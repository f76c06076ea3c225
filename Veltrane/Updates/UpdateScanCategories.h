#pragma once

#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

class UserDefaultsReader;

namespace preference_keys {
inline constexpr std::string_view includeAppPluginsInUpdateChecks =
    "includeAppPluginsInUpdateChecks";
inline constexpr std::string_view includeVSCodeExtensionsInUpdateChecks =
    "includeVSCodeExtensionsInUpdateChecks";
inline constexpr std::string_view includeNPMPackagesInUpdateChecks =
    "includeNPMPackagesInUpdateChecks";
inline constexpr std::string_view includeSoftwareComponentsInUpdateChecks =
    "includeSoftwareComponentsInUpdateChecks";
inline constexpr std::string_view includePythonPackagesInUpdateChecks =
    "includePythonPackagesInUpdateChecks";
inline constexpr std::string_view includeCargoPackagesInUpdateChecks =
    "includeCargoPackagesInUpdateChecks";
inline constexpr std::string_view includeComposerPackagesInUpdateChecks =
    "includeComposerPackagesInUpdateChecks";
inline constexpr std::string_view includeGoPackagesInUpdateChecks =
    "includeGoPackagesInUpdateChecks";
} // namespace preference_keys

// The message of an item left out of a full check because its category is switched off.
inline constexpr std::string_view disabledUpdateScanCategoryMessage =
    "Update checks for this category are turned off in Settings. Check this item individually or "
    "enable its category for the next full check.";

// Which categories of inventoried software a full update check looks at. Ordinary applications
// belong to no category and are always checked.
struct UpdateScanCategories {
    bool plugins = true;
    bool vscode = true;
    bool npm = true;
    bool components = true;
    bool python = true;
    bool cargo = true;
    bool composer = true;
    bool go = true;

    bool operator==(const UpdateScanCategories&) const = default;

    // Every switch on.
    [[nodiscard]] static UpdateScanCategories all() { return {}; }

    // The eight switches from a defaults domain: a key without a value reads as on, any stored
    // value as its Boolean reading.
    [[nodiscard]] static UpdateScanCategories load(const UserDefaultsReader& defaults);

    // Whether the item is to be checked: package rows by both identity prefixes, nested catalog
    // items by adapter, Android Studio components and Adobe components by kind, Apple
    // software-update components as components; every other row always.
    [[nodiscard]] bool includes(const AppInventoryItem& item) const;

    // The items not to be checked, in input order, each with status `unknown`, no latest version,
    // build, version metadata or check date, and `disabledUpdateScanCategoryMessage`.
    [[nodiscard]] std::vector<AppInventoryItem>
    excludedItems(const std::vector<AppInventoryItem>& items) const;
};

} // namespace veltrane
