#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// The registry a plug-in or editor extension was installed from, or is checked for updates
// against. Stored as its raw value, which is the case name; declaration order is iteration order.
enum class PluginRegistrySource {
    jetbrains,
    local,
    obsidian,
    openVSX,
    unknown,
    visualStudio,
};

inline constexpr auto pluginRegistrySourceRawValues = makeRawValueTable<PluginRegistrySource>({
    {PluginRegistrySource::jetbrains, "jetbrains"},
    {PluginRegistrySource::local, "local"},
    {PluginRegistrySource::obsidian, "obsidian"},
    {PluginRegistrySource::openVSX, "openVSX"},
    {PluginRegistrySource::unknown, "unknown"},
    {PluginRegistrySource::visualStudio, "visualStudio"},
});

[[nodiscard]] inline std::string_view toRawValue(PluginRegistrySource source) {
    return pluginRegistrySourceRawValues.toRaw(source);
}

[[nodiscard]] inline std::optional<PluginRegistrySource>
fromRawValue(std::string_view raw, std::type_identity<PluginRegistrySource>) {
    return pluginRegistrySourceRawValues.fromRaw(raw);
}

} // namespace veltrane
