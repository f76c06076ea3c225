#include "Veltrane/Scanning/CatalogEvidenceChecks.h"

#include <algorithm>
#include <filesystem>

#include "Veltrane/Catalog/VendorReleaseRules.h"
#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using Status = AppInventoryItem::UpdateStatus;

constexpr std::string_view androidStudioBundleIdentifier = "com.google.android.studio";
constexpr std::string_view boom3DCaskToken = "boom-3d";

std::string fileNameOf(const std::optional<URL>& url) {
    return url ? url->lastPathComponent() : std::string();
}

// A file that may be fetched: it has an address and is installed automatically, or reviewed
// first against a known digest.
bool isDownloadable(const UpdateArtifact& artifact) {
    return artifact.downloadURL &&
           (artifact.disposition == UpdateArtifactDisposition::automatic ||
            (artifact.disposition == UpdateArtifactDisposition::reviewFirst &&
             artifact.expectedSHA256.has_value()));
}

std::string resolvedBundlePath(std::string_view path) {
    return resolvedStandardizedPath(std::filesystem::path(path)).string();
}

} // namespace

InstalledRuntimeVariant
InstalledRuntimeVariant::fromBundleRuntime(const BundleRuntimeInfo& runtime) {
    InstalledRuntimeVariant variant;
    if (!runtime.dosBoxRuntime) {
        variant.acceptsAnyRuntimeBuild = true;
        return variant;
    }
    variant.sdlMajorVersion = runtime.dosBoxRuntime->sdlMajorVersion.value_or(0);
    variant.isOsfreeBuild = runtime.dosBoxRuntime->isOSFreeBuild;
    return variant;
}

bool fileNameFitsRuntimeVariant(std::string_view fileName, const InstalledRuntimeVariant& variant) {
    const std::string name = text::lowercased(fileName);
    const auto contains = [&name](std::string_view mark) {
        return name.find(mark) != std::string::npos;
    };
    if (variant.isOsfreeBuild && contains("osfree") != *variant.isOsfreeBuild) {
        return false;
    }
    if (variant.acceptsAnyRuntimeBuild) {
        return true;
    }
    return !(contains("sdl1") && variant.sdlMajorVersion != 1) &&
           !(contains("sdl2") && variant.sdlMajorVersion != 2);
}

std::optional<CatalogEntry> runtimeVariantCatalogEntry(const CatalogEntry& entry,
                                                       const InstalledRuntimeVariant& variant) {
    if (variant.isOsfreeBuild == false && entry.latestVersion &&
        text::lowercased(*entry.latestVersion).find("osfree") != std::string::npos) {
        return std::nullopt;
    }
    CatalogEntry adjusted = entry;
    adjusted.updateArtifacts.clear();
    for (const auto& artifact : entry.updateArtifacts) {
        if (fileNameFitsRuntimeVariant(fileNameOf(artifact.downloadURL), variant)) {
            adjusted.updateArtifacts.push_back(artifact);
        }
    }
    if (entry.updateDownloadURL &&
        !fileNameFitsRuntimeVariant(fileNameOf(entry.updateDownloadURL), variant)) {
        const auto replacement = std::find_if(
            adjusted.updateArtifacts.begin(), adjusted.updateArtifacts.end(),
            [&](const UpdateArtifact& artifact) {
                return artifact.downloadURL != entry.updateDownloadURL &&
                       artifact.disposition != UpdateArtifactDisposition::vendorManaged &&
                       artifact.disposition != UpdateArtifactDisposition::informational &&
                       !(artifact.disposition == UpdateArtifactDisposition::reviewFirst &&
                         !artifact.expectedSHA256);
            });
        if (replacement == adjusted.updateArtifacts.end()) {
            return std::nullopt;
        }
        adjusted.updateDownloadURL = replacement->downloadURL;
    }
    if (!entry.updateArtifacts.empty() && adjusted.updateArtifacts.empty()) {
        return std::nullopt;
    }
    return adjusted;
}

bool catalogDownloadOfferStands(Status updateStatus, std::string_view installedVersion,
                                std::string_view installedBuild,
                                const std::optional<CatalogEntry>& entry) {
    if (entry && text::equalsIgnoringCase(entry->bundleIdentifier, androidStudioBundleIdentifier) &&
        updateStatus != Status::updateAvailable) {
        return false;
    }
    if (!entry || !entry->updateDownloadURL) {
        return true;
    }
    switch (updateStatus) {
    case Status::installed:
    case Status::installerOpened:
    case Status::unknown:
    case Status::appStoreManaged:
    case Status::systemManaged:
    case Status::selfManaged:
    case Status::unsupported:
    case Status::discontinued:
        return !catalogEntryTrailsInstalledCopy(installedVersion, installedBuild, entry);
    case Status::updateAvailable:
    case Status::downloaded:
    case Status::requiresAdministrator:
        return true;
    case Status::current:
    case Status::sourceConflict:
        return false;
    }
    return false;
}

bool isRecordedUpdateArtifact(const UpdateArtifact& artifact,
                              VeltraneArchitecture runtimeArchitecture,
                              const AppInventoryItem& item,
                              const std::optional<UpdateArtifactArchitecture>& selectedArchitecture,
                              bool acceptsUniversal,
                              const std::optional<std::string>& offeredVersion,
                              const std::optional<std::string>& offeredBuild) {
    using Arch = UpdateArtifactArchitecture;
    if (!isDownloadable(artifact) || !runsNatively(artifact.architecture, runtimeArchitecture) ||
        artifact.downloadURL != item.updateDownloadURL) {
        return false;
    }
    const bool architectureFits =
        !selectedArchitecture || *selectedArchitecture == artifact.architecture ||
        (artifact.architecture == Arch::unspecified
             ? runsNatively(*selectedArchitecture, runtimeArchitecture)
             : acceptsUniversal && artifact.architecture == Arch::universal);
    if (!architectureFits) {
        return false;
    }
    if (artifact.version && offeredVersion && *artifact.version != *offeredVersion) {
        return false;
    }
    return !(artifact.build && offeredBuild && *artifact.build != *offeredBuild);
}

bool isNewerThanEntryLatestVersion(std::string_view version,
                                   const std::optional<CatalogEntry>& entry) {
    if (!entry || !entry->latestVersion) {
        return true;
    }
    return AppVersionComparator::compare(version, *entry->latestVersion) ==
           ComparisonResult::orderedDescending;
}

bool isBoom3DCaskInstallationEntry(const CatalogEntry& entry, const AppInventoryItem& item) {
    if (entry.provider != CatalogEntry::Provider::homebrewCask ||
        entry.homebrewCaskToken != boom3DCaskToken || !entry.confirmsHomebrewCaskInstallation ||
        !entry.hasLiveHomebrewCaskReceipt) {
        return false;
    }
    const std::string installed = resolvedBundlePath(item.path);
    return std::any_of(
        entry.homebrewCaskApplicationArtifactPaths.begin(),
        entry.homebrewCaskApplicationArtifactPaths.end(),
        [&](const std::string& path) { return resolvedBundlePath(path) == installed; });
}

std::optional<CatalogEvidenceOrigin> evidenceOriginForEntry(const CatalogEntry& entry,
                                                            const AppInventoryItem& item) {
    if (entry.evidenceProviderIdentifiers.empty()) {
        return std::nullopt;
    }
    return evidenceOrigin(item, entry.evidenceProviderIdentifiers);
}

AppReleaseMetadata betaReleaseMetadata(std::optional<std::string_view> version) {
    AppReleaseMetadata release;
    release.track = AppReleaseTrack::beta;
    release.version = trimmedNonEmpty(version);
    release.releaseChannel =
        inferReleaseChannel(version, std::nullopt, std::nullopt, AppReleaseChannel::stable);
    release.isActionable = false;
    return release;
}

std::optional<std::string> mappedText(const std::map<std::string, std::string>& map,
                                      const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace veltrane
