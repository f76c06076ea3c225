#include "Veltrane/Persistence/StoredRecordRestoration.h"

#include <utility>

#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/OwnStagingBuildRow.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioBuildRule.h"
#include "Veltrane/Vendors/FileUtils/FileUtilsPublisherRule.h"

namespace veltrane {

namespace {

AppReleaseMetadata releaseOfVersion(std::string version, AppReleaseTrack track) {
    AppReleaseMetadata release;
    release.track = track;
    release.version = std::move(version);
    return release;
}

} // namespace

RestoredReleases restoredReleases(AppInventoryItem::UpdateChannel channel,
                                  const std::optional<AppVersionMetadata>& latestVersionMetadata) {
    RestoredReleases releases;
    if (!latestVersionMetadata) {
        return releases;
    }
    if (channel == AppInventoryItem::UpdateChannel::sparkle) {
        if (const auto& tracks = latestVersionMetadata->sparkleReleaseTracks) {
            releases.gaRelease = tracks->stable;
            releases.betaRelease = tracks->beta;
        }
        return releases;
    }
    if (const auto& state = latestVersionMetadata->obsidianReleaseState) {
        releases.gaRelease =
            releaseOfVersion(text::trimmed(state->stableVersion), AppReleaseTrack::ga);
        if (state->betaVersion) {
            releases.betaRelease = releaseOfVersion(*state->betaVersion, AppReleaseTrack::beta);
        }
    }
    return releases;
}

AppInventoryItem normalizedRestoredInventoryItem(AppInventoryItem item) {
    item = markOwnStagingBuildSelfManaged(item);
    item = applyFileUtilsPublisherRule(item);
    item.suppressesAppcastChecks = item.skipsAppcastChecks();
    item.updateCheckError = item.updateCheckErrorText();
    return applyAndroidStudioBuildRule(item);
}

} // namespace veltrane
