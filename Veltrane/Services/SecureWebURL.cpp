#include "Veltrane/Services/SecureWebURL.h"

#include "Veltrane/Support/Text.h"

namespace veltrane {

bool isSecureWebURL(const URL& url) {
    const auto& scheme = url.scheme();
    if (!scheme || text::lowercased(*scheme) != "https") {
        return false;
    }
    const auto host = url.host();
    return host && !text::trimmed(*host).empty();
}

} // namespace veltrane
