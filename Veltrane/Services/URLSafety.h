#pragma once

#include <optional>
#include <string_view>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// Whether the URL is one we fetch from or trust as a source: its scheme, in any letter case, is
// "https" and its host is not empty once white space and line breaks are trimmed. A URL without a
// scheme or a host is not.
[[nodiscard]] bool isSecureWebURL(const URL& url);

// The https URL a link denotes: the link itself when it has a scheme, else the link resolved
// against `base` when one is given; none unless the result passes isSecureWebURL.
[[nodiscard]] std::optional<URL> resolveHTTPSLinkURL(std::string_view linkText,
                                                     const std::optional<URL>& base);

} // namespace veltrane
