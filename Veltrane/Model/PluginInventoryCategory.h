#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// The categories of the Plug-ins page, in the order the page lists them.
enum class PluginInventoryCategory { all, audio, photo, video, devTools, other };

inline constexpr std::array<PluginInventoryCategory, 6> allPluginInventoryCategories = {
    PluginInventoryCategory::all,      PluginInventoryCategory::audio,
    PluginInventoryCategory::photo,    PluginInventoryCategory::video,
    PluginInventoryCategory::devTools, PluginInventoryCategory::other};

inline constexpr auto pluginInventoryCategoryRawValues =
    makeRawValueTable<PluginInventoryCategory>({
        {PluginInventoryCategory::all, "all"},
        {PluginInventoryCategory::audio, "audio"},
        {PluginInventoryCategory::photo, "photo"},
        {PluginInventoryCategory::video, "video"},
        {PluginInventoryCategory::devTools, "devTools"},
        {PluginInventoryCategory::other, "other"},
    });
[[nodiscard]] inline std::string_view toRawValue(PluginInventoryCategory category) {
    return pluginInventoryCategoryRawValues.toRaw(category);
}
[[nodiscard]] inline std::optional<PluginInventoryCategory>
fromRawValue(std::string_view raw, std::type_identity<PluginInventoryCategory>) {
    return pluginInventoryCategoryRawValues.fromRaw(raw);
}

// The category's localized title ("All Plug-ins", "Audio", "Photo", "Video", "DevTools", "Other").
[[nodiscard]] std::string title(PluginInventoryCategory category);

// The Plug-ins page category of an inventory row (`PluginInventoryCategory.forItem`); none when the
// row is no plug-in. The first that applies decides: an Android Studio component row whose
// component identity is of kind `plugin` is `devTools`; a nested catalog row whose identity is of
// kind "plugin" is `devTools` for the VS Code, JetBrains and Obsidian adapters and `other` for the
// rest; the Adobe Camera Raw component row is `photo`. Never `all`, `audio` or `video`: audio
// products are listed by the plug-in scan, not as inventory rows.
[[nodiscard]] std::optional<PluginInventoryCategory>
pluginInventoryCategoryForItem(const AppInventoryItem& item);

} // namespace veltrane
