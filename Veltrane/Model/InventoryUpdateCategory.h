#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// The six groups under which updates are listed and run.
enum class InventoryUpdateCategory { applications, formulae, packages, plugins, components, macOS };

inline constexpr std::array<InventoryUpdateCategory, 6> allInventoryUpdateCategories = {
    InventoryUpdateCategory::applications, InventoryUpdateCategory::formulae,
    InventoryUpdateCategory::packages,     InventoryUpdateCategory::plugins,
    InventoryUpdateCategory::components,   InventoryUpdateCategory::macOS};

inline constexpr auto inventoryUpdateCategoryRawValues =
    makeRawValueTable<InventoryUpdateCategory>({
        {InventoryUpdateCategory::applications, "applications"},
        {InventoryUpdateCategory::formulae, "formulae"},
        {InventoryUpdateCategory::packages, "packages"},
        {InventoryUpdateCategory::plugins, "plugins"},
        {InventoryUpdateCategory::components, "components"},
        {InventoryUpdateCategory::macOS, "macOS"},
    });
[[nodiscard]] inline std::string_view toRawValue(InventoryUpdateCategory value) {
    return inventoryUpdateCategoryRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<InventoryUpdateCategory>
fromRawValue(std::string_view raw, std::type_identity<InventoryUpdateCategory>) {
    return inventoryUpdateCategoryRawValues.fromRaw(raw);
}

// Whether the category contains the item (`InventoryUpdateCategory.includes`). Plug-ins belong to
// `plugins` only; software components win over `macOS`; an item in no other category is one of
// the `applications`.
[[nodiscard]] bool includes(InventoryUpdateCategory category, const AppInventoryItem& item);

} // namespace veltrane
