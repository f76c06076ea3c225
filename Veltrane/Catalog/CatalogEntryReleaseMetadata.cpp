#include "Veltrane/Catalog/CatalogEntryReleaseMetadata.h"

#include <string>
#include <string_view>

#include "Veltrane/Catalog/CatalogEntryOffer.h"
#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    std::string trimmed = text::trimmed(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

AppReleaseEvidenceSource evidenceSourceOfProvider(CatalogEntry::Provider provider) {
    switch (provider) {
    case CatalogEntry::Provider::appStore:
        return AppReleaseEvidenceSource::appStoreCatalog;
    case CatalogEntry::Provider::appStoreAvailableUpdate:
        return AppReleaseEvidenceSource::appStoreInstalledUpdate;
    default:
        return AppReleaseEvidenceSource::otherCatalog;
    }
}

} // namespace

std::optional<AppReleaseMetadata> releaseMetadata(const CatalogEntry& entry,
                                                  AppReleaseTrack track) {
    // The entry's own version metadata, else one read from its latest version and build.
    const std::optional<AppVersionMetadata> metadata = offeredVersionMetadata(entry);

    std::optional<std::string> version;
    AppReleaseEvidenceSource evidenceSource = AppReleaseEvidenceSource::otherCatalog;
    if (entry.publicLatestVersion) {
        version = entry.publicLatestVersion;
        evidenceSource = AppReleaseEvidenceSource::publicCatalogInformational;
    } else {
        version = entry.latestVersion;
        evidenceSource = entry.publicLatestBuild
                             ? AppReleaseEvidenceSource::publicCatalogInformational
                             : evidenceSourceOfProvider(entry.provider);
    }
    const std::optional<std::string> build =
        entry.publicLatestBuild ? entry.publicLatestBuild : entry.latestBuild;
    const std::string channelName(toRawValue(entry.updateChannel));

    AppReleaseMetadata release;
    release.track = track;
    release.evidenceSource = evidenceSource;
    release.version = trimmedNonEmpty(version);
    release.build = trimmedNonEmpty(build);
    release.channel = trimmedNonEmpty(channelName);
    if (metadata) {
        release.packageRevision = trimmedNonEmpty(metadata->packageRevision);
        release.componentVersion = trimmedNonEmpty(metadata->componentVersion);
        release.rawSourceValue = trimmedNonEmpty(metadata->rawSourceValue);
        release.releaseChannel = metadata->releaseChannel;
    } else {
        // Classified from the text as the source gave it, not the trimmed one.
        release.releaseChannel = inferReleaseChannel(
            version ? std::optional<std::string_view>(*version) : std::nullopt, std::nullopt,
            std::string_view(channelName),
            track == AppReleaseTrack::beta ? AppReleaseChannel::beta : AppReleaseChannel::stable);
    }
    const bool informational =
        evidenceSource == AppReleaseEvidenceSource::appStoreCatalog ||
        evidenceSource == AppReleaseEvidenceSource::publicCatalogInformational;
    release.isActionable = informational ? false : (metadata ? metadata->isActionable : true);
    release.downloadURL = entry.updateDownloadURL;
    release.releaseNotesURL = entry.releaseNotesURL;
    release.releaseNotesSummary = trimmedNonEmpty(entry.releaseNotesSummary);

    if (!release.version && !release.build && !release.channel && !release.packageRevision &&
        !release.downloadURL && !release.releaseNotesURL) {
        return std::nullopt;
    }
    return release;
}

} // namespace veltrane
