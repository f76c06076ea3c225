#pragma once

#include "Veltrane/Support/URL.h"

namespace veltrane {

// Whether the URL is one we fetch from or trust as a source: its scheme, in any letter case, is
// "https" and its host is not empty once white space and line breaks are trimmed. A URL without a
// scheme or a host is not.
[[nodiscard]] bool isSecureWebURL(const URL& url);

} // namespace veltrane
