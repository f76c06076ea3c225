#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/CatalogNestedItemIdentity.h"
#include "Veltrane/Support/Hashing.h"

namespace veltrane {

// What matching a stored user record (an ignore, a snooze) to an inventory row reads of the row:
// its `id`, its `bundleIdentifier`, whether it is a nested catalog item, and the nested identity
// of its catalog policy.
struct InstallationMatchSubject {
    std::string applicationID;    // the row's `id`
    std::string bundleIdentifier; // the row's `bundleIdentifier`
    bool isCatalogNestedItem = false;
    std::optional<CatalogNestedItemIdentity> nestedItem{};

    bool operator==(const InstallationMatchSubject&) const = default;
};

// Which Obsidian plug-in installation a nested catalog row stands for: two rows with equal
// identities are the same plug-in in the same vault.
struct ObsidianPluginInstallationIdentity {
    // The older form of plug-in row ids ("catalog-item:" and 64 lower-case hexadecimal digits)
    // and of their bundle identifiers (this prefix and the same digits).
    static constexpr std::string_view legacyApplicationIDPrefix = "catalog-item:";
    static constexpr std::string_view legacyBundleIdentifierPrefix = "com.veltrane.inventory.";
    static constexpr std::size_t legacyDigestLength = 64;

    std::string hostBundleIdentifier;
    std::string hostTeamIdentifier;
    std::string packageID;
    std::string scopePath;
    std::string installedPath;

    bool operator==(const ObsidianPluginInstallationIdentity&) const = default;

    // The installation a nested identity names; absent unless its adapter is `obsidian`. The
    // vault and plug-in folders are kept as standardized absolute paths.
    [[nodiscard]] static std::optional<ObsidianPluginInstallationIdentity>
    make(const CatalogNestedItemIdentity& nestedItem);

    // Whether a user record stored under `applicationID` and `bundleIdentifier` belongs to `row`.
    // Used for every kind of row, not only plug-ins: the record matches when the bundle
    // identifiers are equal after trimming and lower-casing and the ids give the same
    // `normalizedApplicationBundleURL`; failing that, an Obsidian plug-in row also owns records
    // stored under one of its listed older-form ids. Reads the file system (path normalization).
    [[nodiscard]] static bool matches(const InstallationMatchSubject& row,
                                      std::string_view applicationID,
                                      std::string_view bundleIdentifier);
};

// "catalog-item:" followed by exactly 64 lower-case hexadecimal digits.
[[nodiscard]] bool isLegacyCatalogItemApplicationID(std::string_view applicationID);

} // namespace veltrane

template <>
struct std::hash<veltrane::ObsidianPluginInstallationIdentity> {
    std::size_t operator()(const veltrane::ObsidianPluginInstallationIdentity& value) const {
        return veltrane::hashFields(value.hostBundleIdentifier, value.hostTeamIdentifier,
                                    value.packageID, value.scopePath, value.installedPath);
    }
};
