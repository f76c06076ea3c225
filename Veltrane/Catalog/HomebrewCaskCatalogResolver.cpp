#include "Veltrane/Catalog/HomebrewCaskCatalogResolver.h"

#include "Veltrane/Catalog/CatalogResolverText.h"
#include "Veltrane/Catalog/SharedCatalogRules.h"
#include "Veltrane/Homebrew/HomebrewCatalogCask.h"
#include "Veltrane/Support/Regex.h"

namespace veltrane {

namespace {

bool isCaskToken(const std::string& token) {
    static const Regex pattern("^[A-Za-z0-9._@+-]+$");
    return pattern.matches(token);
}

} // namespace

std::optional<ResolvedCatalogMetadata> resolveHomebrewCask(const CuratedCatalogUpdateSource& source,
                                                           VeltraneArchitecture architecture,
                                                           const CatalogMetadataFetch& fetch,
                                                           std::stop_token stop,
                                                           const OperatingSystemVersion& system) {
    const auto token =
        firstTrimmedNonEmpty({source.packageName, source.projectName, source.label, source.repo});
    if (!token || !isCaskToken(*token)) {
        return std::nullopt;
    }
    const auto documentURL =
        URL::fromString(std::string(homebrewAPIBase) + "/api/cask/" + *token + ".json");
    const auto pageURL = URL::fromString(std::string(homebrewAPIBase) + "/cask/" + *token);
    if (!documentURL || !pageURL) {
        return std::nullopt;
    }
    const Data body = fetch(*documentURL, stop);
    const auto bottleTag =
        homebrewBottleTag(architecture, system.majorVersion, system.minorVersion);
    const HomebrewCatalogCask cask = decodeHomebrewCatalogCask(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), bottleTag);
    if (cask.token != *token || cask.disabled || !cask.supportsHost(architecture, system)) {
        return std::nullopt;
    }

    ResolvedCatalogMetadata metadata;
    metadata.latestVersion = cask.latestVersion(std::nullopt);
    metadata.latestBuild = cask.latestBuild(std::nullopt);
    metadata.versionMetadata = cask.versionMetadata(std::nullopt);
    if (auto download = cask.download(architecture)) {
        metadata.downloadURL = std::move(download->url);
        metadata.expectedSHA256 = std::move(download->expectedSHA256);
    }
    metadata.releaseNotesURL = pageURL;
    if (cask.homepage) {
        metadata.homepageURL = URL::fromString(*cask.homepage);
    }
    metadata.homebrewCaskToken = cask.token;
    metadata.homebrewCaskVersion = cask.installedVersion ? cask.installedVersion : cask.version;
    metadata.homebrewCaskOutdated = cask.outdated;
    metadata.homebrewCaskAutoUpdates = cask.autoUpdates;
    return metadata;
}

} // namespace veltrane
