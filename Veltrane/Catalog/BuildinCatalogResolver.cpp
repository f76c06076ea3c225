#include "Veltrane/Catalog/BuildinCatalogResolver.h"

#include "Veltrane/Catalog/VendorPageResolverSupport.h"
#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

bool isBuildinSiteHost(const std::optional<std::string>& host) {
    if (!host) {
        return false;
    }
    const std::string lowered = text::lowercased(*host);
    return lowered == buildinSiteHost || lowered == "www." + std::string(buildinSiteHost);
}

std::optional<std::pair<std::string, URL>> buildinPackageLink(std::string_view page,
                                                              VeltraneArchitecture architecture) {
    static const Regex link(
        R"(href=["'](https://)" + replacingEvery(std::string(buildinDownloadHost), ".", R"(\.)") +
            R"(/website-oversea/download/Buildin-([0-9]+(?:\.[0-9]+){1,3})(-arm64)?\.dmg)["'])",
        {.caseInsensitive = true});
    for (const auto& match : link.allMatches(page)) {
        const bool armImage = match.groups.at(3).has_value();
        const bool fits = armImage ? architecture == VeltraneArchitecture::arm64
                                   : architecture == VeltraneArchitecture::x86_64;
        if (!fits) {
            continue;
        }
        auto url = URL::fromString(match.group(page, 1));
        if (!url || !url->scheme() || text::lowercased(*url->scheme()) != "https") {
            continue;
        }
        const auto host = url->host();
        if (!host || text::trimmed(*host).empty() ||
            !text::equalsIgnoringCase(*host, buildinDownloadHost)) {
            continue;
        }
        return std::pair{std::string(match.group(page, 2)), std::move(*url)};
    }
    return std::nullopt;
}

std::optional<ResolvedCatalogMetadata>
resolveBuildinDownloadPage(const CuratedCatalogUpdateSource& source,
                           VeltraneArchitecture architecture, const CatalogMetadataFetch& fetch,
                           std::stop_token stop) {
    const auto pageURL =
        source.url ? source.url
                   : URL::fromString("https://" + std::string(buildinSiteHost) + "/download");
    if (!pageURL || !isSecureWebURL(*pageURL) || !isBuildinSiteHost(pageURL->host()) ||
        architecture == VeltraneArchitecture::unknown) {
        return std::nullopt;
    }
    const auto page = utf8PageText(fetch(*pageURL, stop));
    if (!page) {
        return std::nullopt;
    }
    auto link = buildinPackageLink(*page, architecture);
    if (!link) {
        return std::nullopt;
    }
    const std::string version = text::trimmed(link->first);
    ResolvedCatalogMetadata metadata;
    metadata.updateArtifacts.push_back(UpdateArtifact::make({
        .architecture = architecture == VeltraneArchitecture::arm64
                            ? UpdateArtifactArchitecture::arm64
                            : UpdateArtifactArchitecture::x86_64,
        .downloadURL = link->second,
        .version = version.empty() ? std::nullopt : std::optional(version),
        .requiresAssistedInstall = true,
        .notarizationStatus = ArtifactNotarizationStatus::failed,
        .isGitHubReleaseSource = false,
        .disposition = UpdateArtifactDisposition::automatic,
        .evidence = {UpdateArtifactEvidence::reviewedCatalog,
                     UpdateArtifactEvidence::notarizationAssessment},
    }));
    metadata.latestVersion = link->first;
    metadata.latestBuild = link->first;
    metadata.downloadURL = std::move(link->second);
    metadata.releaseNotesSummary =
        ReleaseNotesMarkdown::plainText(localized(buildinApprovalNotice));
    metadata.homepageURL = pageURL;
    return metadata;
}

} // namespace veltrane
