#include "Veltrane/Catalog/CatalogReleaseResponses.h"

namespace veltrane {

GitHubRelease decodeJSON(const JSONReader& reader, std::type_identity<GitHubRelease>) {
    return {
        .tagName = reader.field<std::string>("tag_name"),
        .prerelease = reader.optionalField<bool>("prerelease"),
        .htmlURL = reader.optionalField<URL>("html_url"),
        .body = reader.optionalField<std::string>("body"),
        .assets = reader.field<std::vector<GitHubReleaseDownloadAsset>>("assets"),
    };
}

NpmPackageDistribution decodeJSON(const JSONReader& reader,
                                  std::type_identity<NpmPackageDistribution>) {
    return {.tarball = reader.optionalField<URL>("tarball")};
}

NpmPackageVersion decodeJSON(const JSONReader& reader, std::type_identity<NpmPackageVersion>) {
    return {.dist = reader.optionalField<NpmPackageDistribution>("dist")};
}

NpmPackage decodeJSON(const JSONReader& reader, std::type_identity<NpmPackage>) {
    return {
        .distTags = reader.field<std::map<std::string, std::string>>("dist-tags"),
        .versions = reader.field<std::map<std::string, NpmPackageVersion>>("versions"),
    };
}

PyPIProjectInfo decodeJSON(const JSONReader& reader, std::type_identity<PyPIProjectInfo>) {
    return {.version = reader.optionalField<std::string>("version")};
}

PyPIProjectFile decodeJSON(const JSONReader& reader, std::type_identity<PyPIProjectFile>) {
    return {
        .filename = reader.field<std::string>("filename"),
        .url = reader.optionalField<URL>("url"),
    };
}

PyPIProject decodeJSON(const JSONReader& reader, std::type_identity<PyPIProject>) {
    return {
        .info = reader.field<PyPIProjectInfo>("info"),
        .urls = reader.field<std::vector<PyPIProjectFile>>("urls"),
    };
}

CuratedAppStoreLookupResult decodeJSON(const JSONReader& reader,
                                       std::type_identity<CuratedAppStoreLookupResult>) {
    return {
        .kind = reader.optionalField<std::string>("kind"),
        .version = reader.optionalField<std::string>("version"),
        .trackViewURL = reader.optionalField<URL>("trackViewUrl"),
        .releaseNotes = reader.optionalField<std::string>("releaseNotes"),
    };
}

CuratedAppStoreLookupResponse decodeJSON(const JSONReader& reader,
                                         std::type_identity<CuratedAppStoreLookupResponse>) {
    return {.results = reader.field<std::vector<CuratedAppStoreLookupResult>>("results")};
}

} // namespace veltrane
