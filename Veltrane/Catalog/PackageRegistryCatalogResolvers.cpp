#include "Veltrane/Catalog/PackageRegistryCatalogResolvers.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Veltrane/Catalog/CatalogReleaseResponses.h"
#include "Veltrane/Catalog/CatalogResolverText.h"
#include "Veltrane/Catalog/GitHubReleaseCatalogResolver.h"

namespace veltrane {

namespace {

bool staysUnencoded(UChar32 character) {
    if (character < 0x80 &&
        std::string_view("-._~@").find(static_cast<char>(character)) != std::string_view::npos) {
        return true;
    }
    return (U_GET_GC_MASK(character) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

std::optional<std::string> registryPercentEncodedName(std::string_view name) {
    std::string encoded;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(name.size());
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 character = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(name.data()), offset, length, character);
        if (character < 0) {
            return std::nullopt;
        }
        const std::string_view bytes =
            name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
        if (staysUnencoded(character)) {
            encoded += bytes;
            continue;
        }
        for (const char byte : bytes) {
            encoded += fmt::format("%{:02X}", static_cast<unsigned char>(byte));
        }
    }
    return encoded;
}

std::optional<ResolvedCatalogMetadata> resolveNpmPackage(const CuratedCatalogUpdateSource& source,
                                                         const CatalogMetadataFetch& fetch,
                                                         std::stop_token stop) {
    const auto name = firstTrimmedNonEmpty({source.packageName, source.repo});
    if (!name) {
        return std::nullopt;
    }
    const auto encoded = registryPercentEncodedName(*name);
    if (!encoded) {
        return std::nullopt;
    }
    const auto address = URL::fromString(std::string(npmRegistryBase) + "/" + *encoded);
    if (!address) {
        return std::nullopt;
    }
    const auto package = decodeFromData<NpmPackage>(fetch(*address, stop));
    const auto latest = package.distTags.find("latest");
    if (latest == package.distTags.end()) {
        return std::nullopt;
    }
    ResolvedCatalogMetadata metadata;
    metadata.latestVersion = latest->second;
    if (const auto version = package.versions.find(latest->second);
        version != package.versions.end() && version->second.dist) {
        metadata.downloadURL = version->second.dist->tarball;
    }
    return metadata;
}

std::optional<ResolvedCatalogMetadata> resolvePyPIProject(const CuratedCatalogUpdateSource& source,
                                                          const CatalogMetadataFetch& fetch,
                                                          std::stop_token stop) {
    const auto name = firstTrimmedNonEmpty({source.projectName, source.packageName, source.repo});
    if (!name) {
        return std::nullopt;
    }
    const auto encoded = registryPercentEncodedName(*name);
    if (!encoded) {
        return std::nullopt;
    }
    const auto address = URL::fromString(std::string(pypiBase) + "/pypi/" + *encoded + "/json");
    if (!address) {
        return std::nullopt;
    }
    const auto project = decodeFromData<PyPIProject>(fetch(*address, stop));

    const bool byName = source.downloadAssetName && !source.downloadAssetName->empty();
    const bool byPattern = source.downloadAssetPattern && !source.downloadAssetPattern->empty();
    const PyPIProjectFile* chosen = nullptr;
    for (const PyPIProjectFile& file : project.urls) {
        const bool matches =
            byName
                ? file.filename == *source.downloadAssetName
                : byPattern && assetNameMatchesPattern(file.filename, *source.downloadAssetPattern);
        if (matches) {
            chosen = &file;
            break;
        }
    }
    if (chosen == nullptr && !project.urls.empty()) {
        chosen = &project.urls.front();
    }

    ResolvedCatalogMetadata metadata;
    metadata.latestVersion = project.info.version;
    if (chosen != nullptr) {
        metadata.downloadURL = chosen->url;
    }
    return metadata;
}

} // namespace veltrane
