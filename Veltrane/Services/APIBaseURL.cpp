#include "Veltrane/Services/APIBaseURL.h"

#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

#ifdef VELTRANE_PRODUCTION_API_BASE_URL
constexpr std::string_view configuredProductionBaseURL = VELTRANE_PRODUCTION_API_BASE_URL;
#else
constexpr std::string_view configuredProductionBaseURL = "https:";
#endif

#ifdef VELTRANE_STAGING_API_HOST
constexpr std::string_view configuredStagingAPIHost = VELTRANE_STAGING_API_HOST;
#else
constexpr std::string_view configuredStagingAPIHost = "";
#endif

const std::string* textForKey(const PropertyListValue::Dictionary& dictionary,
                              std::string_view key) {
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : found->second.asText();
}

bool namesStagingBuild(const PropertyListValue::Dictionary* infoDictionary) {
    if (infoDictionary == nullptr) {
        return false;
    }
    const auto* identifier = textForKey(*infoDictionary, "CFBundleIdentifier");
    return identifier != nullptr && *identifier == stagingAPIBundleIdentifier;
}

URL mustParse(std::string_view text) {
    if (auto url = URL::fromString(text)) {
        return *url;
    }
    return *URL::fromString("https:");
}

} // namespace

const URL& productionAPIBaseURL() {
    static const URL url = mustParse(configuredProductionBaseURL);
    return url;
}

std::string_view stagingAPIHost() {
    static const std::string host = text::lowercased(configuredStagingAPIHost);
    return host;
}

URL resolveAPIBaseURL(const PropertyListValue::Dictionary* infoDictionary) {
    const bool staging = namesStagingBuild(infoDictionary);
    const URL fallback = staging ? mustParse(stagingAPIPlaceholderURL) : productionAPIBaseURL();
    if (infoDictionary == nullptr || infoDictionary->empty()) {
        return fallback;
    }
    const auto* override = textForKey(*infoDictionary, apiBaseURLInfoKey);
    if (override == nullptr) {
        return fallback;
    }
    const auto url = URL::fromString(text::trimmed(*override));
    if (!url) {
        return fallback;
    }
    const auto host = url->host();
    const auto& path = url->percentEncodedPath();
    const auto port = url->port();
    if (!url->scheme() || text::lowercased(*url->scheme()) != "https" || !host || host->empty() ||
        (!path.empty() && path != "/") || url->query() || url->fragment() || url->user() ||
        url->password() || (port && *port != 443)) {
        return fallback;
    }
    const auto lowerHost = text::lowercased(*host);
    if (staging && (stagingAPIHost().empty() || lowerHost != stagingAPIHost())) {
        return fallback;
    }
    const bool ipv6 = lowerHost.find(':') != std::string::npos;
    const auto rebuilt = URL::fromString("https://" + (ipv6 ? "[" + lowerHost + "]" : lowerHost));
    if (!rebuilt || rebuilt->host() != lowerHost) {
        return fallback;
    }
    return *rebuilt;
}

std::string resolvedAPIHost(const MainBundle& bundle) {
    if (const auto host = resolveAPIBaseURL(&bundle.infoDictionary()).host()) {
        return *host;
    }
    return productionAPIBaseURL().host().value_or("");
}

} // namespace veltrane
