#include "Veltrane/Updates/OwnStagingBuildRow.h"

#include <algorithm>
#include <string>

#include "Veltrane/Support/Text.h"

namespace veltrane {

AppInventoryItem markOwnStagingBuildSelfManaged(const AppInventoryItem& item) {
    AppInventoryItem copy = item;
    const std::string identifier = text::lowercased(item.bundleIdentifier);
    if (std::find(veltraneStagingBundleIdentifiers.begin(), veltraneStagingBundleIdentifiers.end(),
                  identifier) == veltraneStagingBundleIdentifiers.end()) {
        return copy;
    }
    // A staging build updates itself from its own builds; nothing may offer it anything else.
    copy.updateChannel = AppInventoryItem::UpdateChannel::trackedSource;
    copy.updateStatus = AppInventoryItem::UpdateStatus::selfManaged;
    copy.suppressesAppcastChecks = true;
    copy.latestVersion.reset();
    copy.latestBuild.reset();
    copy.latestVersionMetadata.reset();
    copy.updateDownloadURL.reset();
    copy.expectedUpdateSHA256.reset();
    copy.availableUpdateArtifacts.clear();
    copy.gaRelease.reset();
    copy.betaRelease.reset();
    copy.sparkleArchiveSignature.reset();
    copy.sparkleArchiveDSASignature.reset();
    copy.sparkleArchiveLength.reset();
    copy.catalogUpdatePolicy.reset();
    copy.releaseNotesURL.reset();
    copy.releaseNotesSummary.reset();
    copy.downloadedUpdateURL.reset();
    copy.updateDownloadedAt.reset();
    copy.updateCheckError.reset();
    return copy;
}

} // namespace veltrane
