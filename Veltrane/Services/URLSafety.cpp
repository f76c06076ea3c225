#include "Veltrane/Services/URLSafety.h"

#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

bool isSecureWebURL(const URL& url) {
    const auto& scheme = url.scheme();
    if (!scheme || text::lowercased(*scheme) != "https") {
        return false;
    }
    const auto host = url.host();
    return host && !version_text::trimmedView(*host).empty();
}

std::optional<URL> resolveHTTPSLinkURL(std::string_view linkText, const std::optional<URL>& base) {
    std::optional<URL> candidate;
    if (auto url = URL::fromString(linkText); url && url->scheme()) {
        candidate = std::move(url);
    } else if (base) {
        candidate = URL::fromString(linkText, *base);
    }
    if (candidate && isSecureWebURL(*candidate)) {
        return candidate;
    }
    return std::nullopt;
}

} // namespace veltrane
