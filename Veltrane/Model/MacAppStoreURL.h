#pragma once

#include <string_view>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// The App Store's public web host; product pages live under it.
inline constexpr std::string_view appStoreWebHost = "apps.apple.com";

// An App Store web page rewritten to open in the App Store application (scheme "macappstore",
// host, path and query kept); any other URL unchanged.
[[nodiscard]] URL macAppStoreURLForWebPage(const URL& url);

} // namespace veltrane
