#pragma once

#include <array>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// The bundle identifiers of this application's local staging builds, in lower case. An identifier
// is tested by lower-casing it and comparing it exactly with each entry.
inline constexpr std::array<std::string_view, 2> veltraneStagingBundleIdentifiers = {
    "com.zantiva-technologies.veltrane.staging",
    "com.zantiva-technologies.veltrane.staging.ui",
};

// A copy of the item. For one of this application's own staging builds the copy is a
// self-managed row on the tracked-source channel whose update data (offer, releases, signatures,
// policy, release notes, finished download, check error) is cleared and whose appcast is never
// checked; identity, installed version, path, signing and every other field stay. Every other item
// (the production build's row included) comes back unchanged. Pure.
[[nodiscard]] AppInventoryItem markOwnStagingBuildSelfManaged(const AppInventoryItem& item);

} // namespace veltrane
