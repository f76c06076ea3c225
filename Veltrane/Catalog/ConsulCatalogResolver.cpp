#include "Veltrane/Catalog/ConsulCatalogResolver.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/CatalogResolverText.h"
#include "Veltrane/Catalog/VendorPageResolverSupport.h"
#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

constexpr std::string_view insecurePageMessage =
    "Consul download metadata must use the Consul website over HTTPS.";

bool isOnPublisherSite(const URL& url) {
    return isSecureWebURL(url) && hasHost(url, consulWebsiteHost);
}

// The first "</article>" in any letter case; the tag is ASCII, so a byte-wise fold suffices.
std::size_t findArticleEnd(std::string_view text) {
    static constexpr std::string_view tag = "</article>";
    const auto it =
        std::search(text.begin(), text.end(), tag.begin(), tag.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

// The changelog summary, or none when it cannot be read. Cancellation is not a failed read.
std::optional<std::string> changelogSummary(const URL& changelogURL, const std::string& version,
                                            const CatalogMetadataFetch& fetch,
                                            std::stop_token stop) {
    Data body;
    try {
        body = fetch(changelogURL, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto page = utf8PageText(body);
    if (!page) {
        return std::nullopt;
    }
    return consulChangelogSummary(*page, version);
}

} // namespace

std::string unescapingScriptText(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> escapes = {{
        {R"(\\u003c)", "<"},
        {R"(\u003c)", "<"},
        {R"(\\u003e)", ">"},
        {R"(\u003e)", ">"},
        {R"(\\u0026)", "&"},
        {R"(\u0026)", "&"},
        {R"(\\n)", "\n"},
        {R"(\n)", "\n"},
        {R"(\")", "\""},
    }};
    std::string result(text);
    for (const auto& [escape, character] : escapes) {
        result = replacingEvery(std::move(result), escape, character);
    }
    return result;
}

std::optional<std::pair<std::string, URL>> consulDiskImageLink(std::string_view page,
                                                               const URL& pageURL) {
    std::string text = replacingEvery(std::string(page), R"(\")", "\"");
    text = replacingEvery(std::move(text), R"(\/)", "/");
    text = replacingEvery(std::move(text), R"(\u002F)", "/");
    static const Regex link(
        R"(href=["']([^"']*?/releases/Consul-([0-9]+(?:\.[0-9]+){1,4})\.dmg(?:\?[^"']*)?)["'])");
    const auto match = link.firstMatch(text);
    if (!match || !match->groups.at(1) || !match->groups.at(2)) {
        return std::nullopt;
    }
    auto url = resolveHTTPSLinkURL(match->group(text, 1), pageURL);
    if (!url || !hasHost(*url, consulWebsiteHost)) {
        return std::nullopt;
    }
    return std::pair{std::string(match->group(text, 2)), std::move(*url)};
}

std::optional<std::string> consulChangelogSummary(std::string_view page, std::string_view version) {
    const std::string text = unescapingScriptText(page);
    const Regex heading(R"(Version\s*(?:<!--\s*-->)?\s*)" + Regex::escapedPattern(version));
    const auto match = heading.firstMatch(text);
    if (!match) {
        return std::nullopt;
    }
    const auto range = match->range();
    const std::string_view rest = std::string_view(text).substr(range.location + range.length);
    const std::size_t end = findArticleEnd(rest);
    const std::string section = end == std::string_view::npos
                                    ? text::truncatedToGraphemes(rest, consulChangelogSectionLimit)
                                    : std::string(rest.substr(0, end));

    static const Regex listItem(R"(<li\b[^>]*>(.*?)</li>)",
                                {.caseInsensitive = true, .dotMatchesLineSeparators = true});
    std::string items;
    for (const auto& item : listItem.allMatches(section)) {
        const std::string plain = listItemPlainText(item.group(section, 1));
        if (plain.empty()) {
            continue;
        }
        if (!items.empty()) {
            items.push_back('\n');
        }
        items += plain;
    }
    if (items.empty()) {
        return std::nullopt;
    }
    return summarizedReleaseNotes(items);
}

std::optional<ResolvedCatalogMetadata>
resolveConsulDownloadPage(const CuratedCatalogUpdateSource& source,
                          const CatalogMetadataFetch& fetch, std::stop_token stop) {
    const auto pageURL = source.url
                             ? source.url
                             : URL::fromString("https://" + std::string(consulWebsiteHost) + "/");
    if (!pageURL) {
        return std::nullopt;
    }
    if (!isOnPublisherSite(*pageURL)) {
        throw CatalogProviderError::commandFailed(std::string(insecurePageMessage));
    }
    const auto page = utf8PageText(fetch(*pageURL, stop));
    if (!page) {
        return std::nullopt;
    }
    auto link = consulDiskImageLink(*page, *pageURL);
    static const Regex versionForm(R"(^\d+(?:\.\d+){1,4}$)");
    if (!link || !versionForm.matches(link->first)) {
        return std::nullopt;
    }
    ResolvedCatalogMetadata metadata;
    metadata.releaseNotesURL = URL::fromString("/changelog", *pageURL);
    if (metadata.releaseNotesURL && isOnPublisherSite(*metadata.releaseNotesURL)) {
        metadata.releaseNotesSummary = ReleaseNotesMarkdown::plainText(
            changelogSummary(*metadata.releaseNotesURL, link->first, fetch, stop));
    }
    metadata.latestVersion = std::move(link->first);
    metadata.downloadURL = std::move(link->second);
    metadata.homepageURL = pageURL;
    return metadata;
}

} // namespace veltrane
