#include "Veltrane/Catalog/UpdateSourceResolution.h"

#include <exception>

#include "Veltrane/Catalog/AppStoreLookupCatalogResolver.h"
#include "Veltrane/Catalog/AppcastCatalogResolver.h"
#include "Veltrane/Catalog/BraveCatalogResolver.h"
#include "Veltrane/Catalog/BuildinCatalogResolver.h"
#include "Veltrane/Catalog/ConsulCatalogResolver.h"
#include "Veltrane/Catalog/GitHubReleaseCatalogResolver.h"
#include "Veltrane/Catalog/HomebrewCaskCatalogResolver.h"
#include "Veltrane/Catalog/HostedCatalogRecordChecks.h"
#include "Veltrane/Catalog/InstallomatorCatalogResolver.h"
#include "Veltrane/Catalog/LMStudioCatalogResolver.h"
#include "Veltrane/Catalog/PCloudCatalogResolver.h"
#include "Veltrane/Catalog/PackageRegistryCatalogResolvers.h"
#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Vendors/Tauri/TauriUpdateProvider.h"

namespace veltrane {

std::optional<ResolvedCatalogMetadata>
resolveCuratedUpdateSource(const CuratedCatalogUpdateSource& source,
                           VeltraneArchitecture architecture, const CatalogMetadataFetch& fetch,
                           std::stop_token stop) {
    using SourceType = CuratedCatalogUpdateSource::SourceType;
    switch (source.type) {
    case SourceType::githubReleases:
        return resolveGitHubReleases(source, architecture, fetch, stop);
    case SourceType::sparkleAppcast:
        return resolveSparkleAppcast(source, architecture, fetch, stop);
    case SourceType::tauriUpdater:
        return resolveTauriUpdater(source, architecture, fetch, stop);
    case SourceType::softwareUpdatePropertyList:
        return resolveSoftwareUpdatePropertyList(source, architecture, fetch, stop);
    case SourceType::npmPackage:
        return resolveNpmPackage(source, fetch, stop);
    case SourceType::pypiProject:
        return resolvePyPIProject(source, fetch, stop);
    case SourceType::installomatorLabel:
        return resolveInstallomatorLabel(source, fetch, stop);
    case SourceType::appStoreLookup:
        return resolveAppStoreLookup(source, fetch, stop);
    case SourceType::homebrewCask:
        return resolveHomebrewCask(source, architecture, fetch, stop);
    case SourceType::braveVersions:
        return resolveBraveVersions(source, architecture, fetch, stop);
    case SourceType::lmStudioDownloadPage:
        return resolveLMStudioDownloadPage(source, architecture, fetch, stop);
    case SourceType::consulDownloadPage:
        return resolveConsulDownloadPage(source, fetch, stop);
    case SourceType::buildinDownloadPage:
        return resolveBuildinDownloadPage(source, architecture, fetch, stop);
    case SourceType::pCloudReleaseNotes:
        return resolvePCloudReleaseNotes(source, fetch, stop);
    case SourceType::vendorDownloadArtifact:
    case SourceType::unsupported:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ResolvedCatalogMetadata> resolveTauriUpdater(const CuratedCatalogUpdateSource& source,
                                                           VeltraneArchitecture architecture,
                                                           const CatalogMetadataFetch& fetch,
                                                           std::stop_token stop) {
    if (!source.url || !isSecureWebURL(*source.url)) {
        return std::nullopt;
    }
    const Data body = fetch(*source.url, stop);
    const auto target = architecture == VeltraneArchitecture::x86_64 ? "x86_64" : "aarch64";
    auto release = TauriUpdateProvider::manifestRelease(body, target);
    if (!release.version) {
        return std::nullopt;
    }
    ResolvedCatalogMetadata metadata;
    metadata.latestVersion = std::move(release.version);
    metadata.releaseNotesSummary = ReleaseNotesMarkdown::plainText(release.notes);
    return metadata;
}

std::map<std::string, CatalogEntry>
catalogEntries(const std::map<std::string, CuratedCatalogRecord>& records,
               CatalogEntry::Provider provider, bool resolvesRemoteMetadata,
               VeltraneArchitecture architecture, std::string_view systemVersion,
               const CatalogMetadataFetch& fetch, const CuratedRecordReviews& reviews,
               SystemLog* log, std::stop_token stop) {
    const bool resolves = resolvesRemoteMetadata && provider != CatalogEntry::Provider::hosted;
    std::map<std::string, CatalogEntry> entries;
    for (const auto& [bundleIdentifier, record] : records) {
        std::optional<ResolvedCatalogMetadata> metadata;
        if (resolves && record.updateSource) {
            // A failed lookup, cancellation included, costs this record its metadata only.
            try {
                metadata =
                    resolveCuratedUpdateSource(*record.updateSource, architecture, fetch, stop);
            } catch (const std::exception& error) {
                logHostedMetadataLookupFailure(log, bundleIdentifier, error.what());
            }
        }
        entries.emplace(bundleIdentifier,
                        record.catalogEntry(provider, bundleIdentifier, architecture, systemVersion,
                                            metadata, reviews));
    }
    return entries;
}

} // namespace veltrane
