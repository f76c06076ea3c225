#include "Veltrane/Model/MacAppStoreURL.h"

#include <string>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view appStoreApplicationScheme = "macappstore";

} // namespace

URL macAppStoreURLForWebPage(const URL& url) {
    const auto& scheme = url.scheme();
    const auto host = url.host();
    if (!scheme || !host) {
        return url;
    }
    const std::string lowerScheme = text::lowercased(*scheme);
    if (lowerScheme != "http" && lowerScheme != "https") {
        return url;
    }
    if (text::lowercased(*host).find(appStoreWebHost) == std::string::npos) {
        return url;
    }
    // The URL keeps the text it was made from, and that text starts with the scheme; everything
    // after it (authority, path, query, fragment) is kept as written.
    const std::string& text = url.absoluteString();
    std::string rewritten(appStoreApplicationScheme);
    rewritten += std::string_view(text).substr(scheme->size());
    return URL::fromString(rewritten).value_or(url);
}

} // namespace veltrane
