#pragma once

#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// The words and symbols under which every view shows an item's status, source, update channel and
// signing state, so that the list, the detail pane, the sidebar and the status card agree.
// Titles and help texts are localized unless they are product or proper names; symbols are names
// of the platform's symbol set, mapped to icons by the views.

// Status of a row. `unknown` is titled "Manual" (its stored label stays "Unknown").
[[nodiscard]] std::string localizedTitle(AppInventoryItem::UpdateStatus status);
[[nodiscard]] std::string localizedHelp(AppInventoryItem::UpdateStatus status);
[[nodiscard]] std::string_view symbolName(AppInventoryItem::UpdateStatus status);

// Where the item was installed from.
[[nodiscard]] std::string localizedTitle(AppInventoryItem::Source source);
[[nodiscard]] std::string localizedHelp(AppInventoryItem::Source source);

// The source of a channel's updates ("Homebrew" for both Homebrew channels); the channel's title
// differs from it only for those two ("Homebrew Cask", "Homebrew Formula"), its help only for
// `direct`.
[[nodiscard]] std::string updateChannelSourceTitle(AppInventoryItem::UpdateChannel channel);
[[nodiscard]] std::string localizedTitle(AppInventoryItem::UpdateChannel channel);
[[nodiscard]] std::string localizedHelp(AppInventoryItem::UpdateChannel channel);
[[nodiscard]] std::string_view symbolName(AppInventoryItem::UpdateChannel channel);

[[nodiscard]] std::string displayText(AppInventoryItem::SigningStatus status);

// The check errors the scan, the catalog resolution and the view model record while an offer is
// held back; the status description recognises them as whole texts.
inline constexpr std::string_view updateSourceUnavailableCheckError =
    "Update source unavailable. Downloads remain blocked until the publisher\u2019s source is "
    "verified again.";
inline constexpr std::string_view verifyingInstallerCheckError =
    "Verifying installer. Veltrane is checking the publisher\u2019s package before offering this "
    "update.";

// The maker's own staging builds, recognised by their lower-cased bundle identifier.
inline constexpr std::string_view stagingBuildBundleIdentifier =
    "com.zantiva-technologies.veltrane.staging";
inline constexpr std::string_view stagingBuildUIBundleIdentifier =
    "com.zantiva-technologies.veltrane.staging.ui";

// The AI writing assistant whose reviewed updates are titled "Review & Install".
inline constexpr std::string_view kerligBundleIdentifier = "com.electron.kerlig";

} // namespace veltrane
