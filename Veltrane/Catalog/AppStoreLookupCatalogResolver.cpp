#include "Veltrane/Catalog/AppStoreLookupCatalogResolver.h"

#include "Veltrane/Catalog/CatalogReleaseResponses.h"
#include "Veltrane/Catalog/CatalogResolverText.h"
#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view macSoftwareKind = "mac-software";

} // namespace

std::optional<URL> appStoreLookupURL(std::string_view appID, std::string_view country) {
    const auto base = URL::fromString("https://" + std::string(appStoreLookupHost) + "/lookup");
    if (!base) {
        return std::nullopt;
    }
    return base->appendingQueryItems({
        {.name = "id", .value = std::string(appID)},
        {.name = "country", .value = text::lowercased(country)},
        {.name = "entity", .value = "macSoftware"},
    });
}

std::optional<ResolvedCatalogMetadata>
resolveAppStoreLookup(const CuratedCatalogUpdateSource& source, const CatalogMetadataFetch& fetch,
                      std::stop_token stop) {
    const auto appID = firstTrimmedNonEmpty({source.appID});
    if (!appID) {
        return std::nullopt;
    }
    const std::string country =
        firstTrimmedNonEmpty({source.country}).value_or(std::string(defaultAppStoreLookupCountry));
    const auto address = appStoreLookupURL(*appID, country);
    if (!address) {
        return std::nullopt;
    }
    const auto response = decodeFromData<CuratedAppStoreLookupResponse>(fetch(*address, stop));
    for (const CuratedAppStoreLookupResult& result : response.results) {
        if (!result.kind || text::lowercased(text::trimmed(*result.kind)) != macSoftwareKind) {
            continue;
        }
        ResolvedCatalogMetadata metadata;
        metadata.latestVersion = result.version;
        metadata.releaseNotesURL = result.trackViewURL;
        metadata.homepageURL = result.trackViewURL;
        metadata.releaseNotesSummary =
            ReleaseNotesMarkdown::plainText(summarizedReleaseNotes(result.releaseNotes));
        return metadata;
    }
    return std::nullopt;
}

} // namespace veltrane
