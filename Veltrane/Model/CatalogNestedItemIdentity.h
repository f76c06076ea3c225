#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/CatalogInventoryAdapter.h"
#include "Veltrane/Model/PluginRegistrySource.h"
#include "Veltrane/Model/VSCodeExtensionScope.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// Where a nested item (an editor extension, an IDE or Obsidian plug-in, a runtime, an SDK
// component) came from. A nested row carries it in its catalog update policy, and it is compared
// wherever the row must be recognised again: after a rescan, before an update, a backup or a
// restore.
struct CatalogNestedItemIdentity {
    CatalogInventoryAdapter adapter = CatalogInventoryAdapter::vscode;
    std::string kind; // "plugin" or "component"
    std::string packageID;
    std::string installedPath;
    std::string scopePath;
    std::optional<std::string> parentPath;
    std::string hostBundleIdentifier;
    std::string hostTeamIdentifier;
    std::string catalogRevision;
    std::optional<VSCodeExtensionScope> vscodeScope;
    // Earlier row identifiers of the same item, in order: the order is part of the identity.
    std::optional<std::vector<std::string>> legacyApplicationIDs;
    std::optional<PluginRegistrySource> pluginInstallationSource;
    std::optional<PluginRegistrySource> pluginUpdateRegistry;

    bool operator==(const CatalogNestedItemIdentity&) const = default;
};

// A JSON object keyed by the field names. The optional fields may be missing or null and are
// omitted when absent; a missing or mistyped required key, or an unknown adapter or registry raw
// value, fails the whole identity.
void encodeJSON(JSONWriter& writer, const CatalogNestedItemIdentity& identity);
[[nodiscard]] CatalogNestedItemIdentity decodeJSON(const JSONReader& reader,
                                                   std::type_identity<CatalogNestedItemIdentity>);

} // namespace veltrane

template <>
struct std::hash<veltrane::CatalogNestedItemIdentity> {
    std::size_t operator()(const veltrane::CatalogNestedItemIdentity& identity) const {
        return veltrane::hashFields(
            identity.adapter, identity.kind, identity.packageID, identity.installedPath,
            identity.scopePath, identity.parentPath, identity.hostBundleIdentifier,
            identity.hostTeamIdentifier, identity.catalogRevision, identity.vscodeScope,
            identity.legacyApplicationIDs, identity.pluginInstallationSource,
            identity.pluginUpdateRegistry);
    }
};
