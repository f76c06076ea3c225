#include "Veltrane/Catalog/Cinema4DAddOnItem.h"

namespace veltrane {

AppInventoryItem makeCinema4DAfterEffectsAddOnItem(const AppInventoryItem& item,
                                                   const std::optional<URL>& adobeGuideURL) {
    AppInventoryItem addOn = item;
    addOn.updateChannel = AppInventoryItem::UpdateChannel::adobeRemoteUpdateManager;
    addOn.updateStatus = AppInventoryItem::UpdateStatus::selfManaged;
    addOn.homepageURL = adobeGuideURL;
    addOn.releaseNotesURL = adobeGuideURL;
    addOn.releaseNotesSummary = std::string(cinema4DAfterEffectsAddOnSummary);
    addOn.latestVersion.reset();
    addOn.latestBuild.reset();
    addOn.updateDownloadURL.reset();
    addOn.expectedUpdateSHA256.reset();
    addOn.updatePublisherIdentity.reset();
    addOn.updateArtifactNotarizationStatus.reset();
    addOn.downloadedUpdateURL.reset();
    addOn.updateDownloadedAt.reset();
    addOn.updateDownloadError.reset();
    addOn.homebrewCaskToken.reset();
    addOn.homebrewCaskVersion.reset();
    addOn.sparkleArchiveSignature.reset();
    addOn.sparkleArchiveDSASignature.reset();
    addOn.sparkleArchiveLength.reset();
    addOn.gaRelease.reset();
    addOn.betaRelease.reset();
    addOn.selectedArtifactArchitecture.reset();
    addOn.requiresAssistedInstall = false;
    addOn.homebrewCaskAutoUpdates = false;
    addOn.confirmsHomebrewCaskInstallation = false;
    addOn.appLevelRequiresAssistedInstall = false;
    addOn.availableUpdateArtifacts.clear();
    CatalogUpdatePolicy policy;
    policy.management = CatalogUpdatePolicy::Management::vendorManaged;
    policy.vendorAction = CatalogUpdatePolicy::VendorAction::openApplication;
    addOn.catalogUpdatePolicy = policy;
    return addOn;
}

} // namespace veltrane
