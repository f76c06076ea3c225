#include "Veltrane/Model/InstalledApplicationIdentityRules.h"

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// Two publisher feeds that are never checked, recognised by exact location. The hosts are
// configuration data of the rule; bundle identifiers, scheme and paths are fixed.
struct PublisherFeed {
    std::string_view bundleIdentifier; // compared trimmed and lower-cased
    std::string_view host;             // compared lower-cased
    std::string_view path;             // compared exactly
};
constexpr PublisherFeed consulFeed{
    .bundleIdentifier = "de.kuatsu.consul",
    .host = "app-updates.kuatsu.de",
    .path = "/api/appcast",
};
constexpr PublisherFeed cleanShotFeed{
    .bundleIdentifier = "pl.maketheweb.cleanshotx",
    .host = "updates.maketheweb.pl",
    .path = "/v3/appcast.xml",
};
constexpr std::string_view secureScheme = "https";

constexpr std::string_view vsCodeBundleIdentifier = "com.microsoft.vscode";
constexpr std::string_view vsCodeBundleName = "code";
constexpr std::string_view vsCodeDisplayName = "Visual Studio Code";
constexpr std::string_view vsCodeInsidersBundleIdentifier = "com.microsoft.vscodeinsiders";
constexpr std::string_view vsCodeInsidersBundleName = "code - insiders";
constexpr std::string_view vsCodeInsidersDisplayName = "Visual Studio Code - Insiders";

bool matchesPublisherFeed(const PublisherFeed& feed, std::string_view bundleIdentifier,
                          const std::optional<URL>& feedURL) {
    if (text::lowercased(text::trimmed(bundleIdentifier)) != feed.bundleIdentifier || !feedURL) {
        return false;
    }
    const auto& scheme = feedURL->scheme();
    const auto host = feedURL->host();
    // The path as written: a trailing slash or an encoded character makes it another path.
    return scheme && text::lowercased(*scheme) == secureScheme && host &&
           text::lowercased(*host) == feed.host && feedURL->percentEncodedPath() == feed.path;
}

char asciiLowercased(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters lower-cased outside percent escapes, whose hex digits stay as written.
void lowercaseRange(std::string& text, std::size_t begin, std::size_t end) {
    for (std::size_t index = begin; index < end; ++index) {
        if (text[index] == '%') {
            index += 2;
            continue;
        }
        text[index] = asciiLowercased(text[index]);
    }
}

} // namespace

bool matchesConsulUpdateFeed(std::string_view bundleIdentifier, const std::optional<URL>& feedURL) {
    return matchesPublisherFeed(consulFeed, bundleIdentifier, feedURL);
}

bool matchesCleanShotUpdateFeed(std::string_view bundleIdentifier,
                                const std::optional<URL>& feedURL) {
    return matchesPublisherFeed(cleanShotFeed, bundleIdentifier, feedURL);
}

std::optional<std::string> normalizedURLString(std::optional<std::string_view> text) {
    auto trimmed = trimmedNonBlank(text);
    if (!trimmed || !URL::fromString(*trimmed)) {
        return trimmed;
    }
    // The text parsed, so its parts sit where RFC 3986 puts them: an optional "scheme:", then an
    // optional "//authority" up to the next "/", "?" or "#".
    std::string normalized = *trimmed;
    std::size_t position = 0;
    const std::size_t schemeEnd = normalized.find_first_of(":/?#");
    if (schemeEnd != std::string::npos && normalized[schemeEnd] == ':') {
        lowercaseRange(normalized, 0, schemeEnd);
        position = schemeEnd + 1;
    }
    if (normalized.compare(position, 2, "//") == 0) {
        const std::size_t authorityBegin = position + 2;
        std::size_t authorityEnd = normalized.find_first_of("/?#", authorityBegin);
        if (authorityEnd == std::string::npos) {
            authorityEnd = normalized.size();
        }
        const std::size_t at = normalized.rfind('@', authorityEnd - 1);
        const std::size_t hostBegin =
            (at != std::string::npos && at >= authorityBegin) ? at + 1 : authorityBegin;
        std::size_t hostEnd = authorityEnd;
        if (hostBegin < authorityEnd && normalized[hostBegin] == '[') {
            hostEnd = normalized.find(']', hostBegin);
            hostEnd = hostEnd == std::string::npos ? authorityEnd : hostEnd + 1;
        } else if (const std::size_t colon = normalized.find(':', hostBegin);
                   colon != std::string::npos && colon < authorityEnd) {
            hostEnd = colon;
        }
        lowercaseRange(normalized, hostBegin, hostEnd);
    }
    return normalized;
}

InstalledApplicationIdentity makeInstalledApplicationIdentity(const AppInventoryItem& item) {
    return {
        .bundleIdentifier = trimmedLowercasedNonBlank(item.bundleIdentifier).value_or(""),
        .source = text::lowercased(text::trimmed(toRawValue(item.source))),
        .teamIdentifier =
            item.teamIdentifier ? trimmedLowercasedNonBlank(*item.teamIdentifier) : std::nullopt,
        .appcastURL =
            item.appcastURL ? normalizedURLString(item.appcastURL->absoluteString()) : std::nullopt,
    };
}

std::string vsCodeFamilyDisplayName(std::string_view name, std::string_view bundleIdentifier) {
    const std::string lowercasedIdentifier = text::lowercased(bundleIdentifier);
    const std::string lowercasedName = text::lowercased(name);
    if (lowercasedIdentifier == vsCodeBundleIdentifier && lowercasedName == vsCodeBundleName) {
        return std::string(vsCodeDisplayName);
    }
    if (lowercasedIdentifier == vsCodeInsidersBundleIdentifier &&
        lowercasedName == vsCodeInsidersBundleName) {
        return std::string(vsCodeInsidersDisplayName);
    }
    return std::string(name);
}

} // namespace veltrane
