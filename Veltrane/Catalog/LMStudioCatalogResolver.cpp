#include "Veltrane/Catalog/LMStudioCatalogResolver.h"

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/VendorPageResolverSupport.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

std::optional<std::string> jsonStringValue(std::string_view key, std::string_view text) {
    const Regex pattern("\"" + Regex::escapedPattern(key) + R"re("\s*:\s*"([^"]+)")re");
    const auto match = pattern.firstMatch(text);
    if (!match) {
        return std::nullopt;
    }
    return std::string(match->group(text, 1));
}

std::optional<std::pair<std::string, std::optional<std::string>>>
lmStudioVersionsData(std::string_view page, std::string_view platform,
                     std::string_view architecture) {
    const std::string text = replacingEvery(std::string(page), R"(\")", "\"");
    const Regex table(R"re("versionsData"\s*:\s*\{.*?")re" + Regex::escapedPattern(platform) +
                          R"re("\s*:\s*\{.*?")re" + Regex::escapedPattern(architecture) +
                          R"re("\s*:\s*\{([^}]*)\})re",
                      {.dotMatchesLineSeparators = true});
    const auto match = table.firstMatch(text);
    if (!match || !match->groups.at(1)) {
        return std::nullopt;
    }
    const std::string_view body = match->group(text, 1);
    auto version = jsonStringValue("version", body);
    if (!version) {
        return std::nullopt;
    }
    return std::pair{std::move(*version), jsonStringValue("build", body)};
}

std::optional<ResolvedCatalogMetadata>
resolveLMStudioDownloadPage(const CuratedCatalogUpdateSource& source,
                            VeltraneArchitecture architecture, const CatalogMetadataFetch& fetch,
                            std::stop_token stop) {
    const std::string site = "https://" + std::string(lmStudioSiteHost);
    const auto pageURL = source.url ? source.url : URL::fromString(site + "/download");
    if (!pageURL || !isSecureWebURL(*pageURL)) {
        throw CatalogProviderError::commandFailed("LM Studio download metadata must use HTTPS.");
    }
    const std::string configuredPlatform = text::trimmed(source.platform.value_or(""));
    const std::string platform = configuredPlatform.empty() ? "darwin" : configuredPlatform;
    const auto architectureToken = releaseArchitectureName(source.architecture, architecture);
    if (!architectureToken || !isResolverPathToken(platform) ||
        !isResolverPathToken(*architectureToken)) {
        return std::nullopt;
    }
    const auto page = utf8PageText(fetch(*pageURL, stop));
    if (!page) {
        return std::nullopt;
    }
    auto versions = lmStudioVersionsData(*page, platform, *architectureToken);
    if (!versions || !isResolverPathToken(versions->first) ||
        (versions->second && !isResolverPathToken(*versions->second))) {
        return std::nullopt;
    }
    auto downloadURL =
        URL::fromString(site + "/download/latest/" + platform + "/" + *architectureToken);
    if (!downloadURL) {
        return std::nullopt;
    }
    ResolvedCatalogMetadata metadata;
    if (versions->second) {
        metadata.latestBuild = versions->first + "+" + *versions->second;
    }
    metadata.latestVersion = std::move(versions->first);
    metadata.downloadURL = std::move(downloadURL);
    return metadata;
}

} // namespace veltrane
