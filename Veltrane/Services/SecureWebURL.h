#pragma once

#include "Veltrane/Support/URL.h"

namespace veltrane {

// Whether the URL is one we may fetch over the web: its scheme, lower-cased, is exactly "https"
// and its host, trimmed of white space and line breaks, is not empty. A URL without scheme or host
// is not.
[[nodiscard]] bool isSecureWebURL(const URL& url);

} // namespace veltrane
