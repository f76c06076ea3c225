#include "Veltrane/Services/URLSafety.h"

#include "Veltrane/Sources/VersionText.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

bool isSecureWebURL(const URL& url) {
    const auto& scheme = url.scheme();
    if (!scheme || text::lowercased(*scheme) != "https") {
        return false;
    }
    const auto host = url.host();
    return host && !versiontext::trimmedView(*host).empty();
}

} // namespace veltrane
