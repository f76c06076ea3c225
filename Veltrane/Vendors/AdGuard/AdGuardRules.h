#pragma once

#include <optional>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// Release numbering of the AdGuard application as its Homebrew cask publishes it.

inline constexpr std::string_view adGuardBundleIdentifier = "com.adguard.mac.adguard";
inline constexpr std::string_view adGuardCaskToken = "adguard";

// The cask offers the application's version followed by "." and its build ("2.16.1.1830" for
// version 2.16.1, build 1830). For the AdGuard application (bundle identifier ignoring case, cask
// token trimmed and ignoring case) with an offer of that form and a numeric installed build:
// updateAvailable when the offered build is higher, else current. None when the rule does not
// apply.
[[nodiscard]] std::optional<AppInventoryItem::UpdateStatus>
adGuardCaskBuildDecision(std::string_view bundleIdentifier,
                         const std::optional<std::string>& caskToken,
                         std::string_view installedVersion, std::string_view installedBuild,
                         const std::optional<std::string>& offeredVersion);

} // namespace veltrane
