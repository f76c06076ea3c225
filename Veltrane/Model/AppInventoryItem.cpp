#include "Veltrane/Model/AppInventoryItem.h"

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

CatalogUpdatePolicy AppInventoryItem::effectiveCatalogUpdatePolicy() const {
    return CatalogUpdatePolicy::effectivePolicy(bundleIdentifier, catalogUpdatePolicy);
}

bool AppInventoryItem::isAppStoreDistributed() const {
    switch (source) {
    case Source::appStore:
        return true;
    case Source::testFlight:
        return false;
    case Source::direct:
    case Source::homebrew:
    case Source::system:
        break;
    }
    return updateChannel == UpdateChannel::appStore;
}

std::optional<std::string> AppInventoryItem::latestOperationError() const {
    for (const auto* error : {&updateInstallError, &updateDownloadError}) {
        if (*error) {
            auto message = text::trimmed(**error);
            if (!message.empty()) {
                return message;
            }
        }
    }
    return std::nullopt;
}

} // namespace veltrane

std::size_t
std::hash<veltrane::AppInventoryItem>::operator()(const veltrane::AppInventoryItem& item) const {
    return veltrane::hashFields(
        item.id, item.name, item.bundleIdentifier, item.version, item.build, item.source, item.path,
        item.lastModified, item.minimumSystemVersion, item.architectures, item.fileSize,
        item.signingStatus, item.teamIdentifier, item.isRunning, item.updateChannel,
        item.updateStatus, item.appcastURL, item.fileUtilsEdition, item.suppressesAppcastChecks,
        item.homepageURL, item.latestVersion, item.latestBuild, item.updateDownloadURL,
        item.expectedUpdateSHA256, item.requiresAssistedInstall, item.isUnattendedInstall,
        item.isPythonSeriesInstallation, item.appLevelRequiresAssistedInstall,
        item.updateArtifactNotarizationStatus, item.updatePublisherIdentity, item.releaseNotesURL,
        item.releaseNotesSummary, item.updateCheckedAt, item.updateCheckError,
        item.appStoreVerificationIssue, item.downloadedUpdateURL, item.updateDownloadedAt,
        item.updateDownloadError, item.installedUpdateAt, item.installBackupURL,
        item.updateInstallError, item.homebrewCaskToken, item.homebrewCaskVersion,
        item.homebrewCaskAutoUpdates, item.confirmsHomebrewCaskInstallation,
        item.homebrewAdoptionCandidate, item.homebrewMigrationMatchToken,
        item.homebrewMigrationExplanation, item.homebrewAdoptionCandidateOrigin,
        item.homebrewTapTrustRequirement, item.audioPluginCoverage, item.catalogUpdatePolicy,
        item.versionDisplayPolicy, item.installedVersionMetadata, item.latestVersionMetadata,
        item.sparklePublicEDKey, item.sparklePublicDSAKey, item.sparkleArchiveSignature,
        item.sparkleArchiveDSASignature, item.sparkleArchiveLength, item.gaRelease,
        item.betaRelease, item.submittedUserUpdateSources, item.availableUpdateArtifacts,
        item.selectedArtifactArchitecture);
}
