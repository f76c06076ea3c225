#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// Which discovery adapter of a nested-inventory source found an item. The order is meaningful:
// the first three adapters find plug-ins inside editors and IDEs, the rest find components. The
// raw value is also the adapter's token in logs and nested item identifiers.
enum class CatalogInventoryAdapter {
    vscode,
    jetbrains,
    obsidian,
    xcode,
    java,
    dotnet,
    node,
    python,
    docker,
    unity,
};

inline constexpr auto catalogInventoryAdapterRawValues =
    makeRawValueTable<CatalogInventoryAdapter>({
        {CatalogInventoryAdapter::vscode, "vscode_extensions_v1"},
        {CatalogInventoryAdapter::jetbrains, "jetbrains_plugins_v1"},
        {CatalogInventoryAdapter::obsidian, "obsidian_plugins_v1"},
        {CatalogInventoryAdapter::xcode, "xcode_components_v1"},
        {CatalogInventoryAdapter::java, "java_runtimes_v1"},
        {CatalogInventoryAdapter::dotnet, "dotnet_runtimes_v1"},
        {CatalogInventoryAdapter::node, "node_runtimes_v1"},
        {CatalogInventoryAdapter::python, "python_runtimes_v1"},
        {CatalogInventoryAdapter::docker, "docker_extensions_v1"},
        {CatalogInventoryAdapter::unity, "unity_components_v1"},
    });

[[nodiscard]] inline std::string_view toRawValue(CatalogInventoryAdapter adapter) {
    return catalogInventoryAdapterRawValues.toRaw(adapter);
}

[[nodiscard]] inline std::optional<CatalogInventoryAdapter>
fromRawValue(std::string_view raw, std::type_identity<CatalogInventoryAdapter>) {
    return catalogInventoryAdapterRawValues.fromRaw(raw);
}

} // namespace veltrane
