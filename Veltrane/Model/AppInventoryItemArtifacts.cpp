#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Model/UpdateArtifactOffer.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Updates/UpdateInstallerRules.h"

namespace veltrane {

namespace {

using Arch = UpdateArtifactArchitecture;
using SelectionError = UpdateArtifactSelectionError;

// How a stored selection is reported as the offer's architecture: a universal file listed for one
// kind of Mac counts as that kind's build.
Arch reportedSelection(Arch selection) {
    switch (selection) {
    case Arch::universalArm64:
        return Arch::arm64;
    case Arch::universalX86_64:
        return Arch::x86_64;
    default:
        return selection;
    }
}

bool isSecureDownload(const std::optional<URL>& url) {
    return url && isSecureWebURL(*url);
}

// Whether a file of a stated architecture may be used on `host`. An Intel build on a Mac that is
// not Intel needs the reviewed qualification of this item's offer for the running macOS.
bool isStatedArchitectureCompatible(Arch architecture, const AppInventoryItem& item,
                                    VeltraneArchitecture host,
                                    const InventoryRuleEnvironment& environment) {
    switch (architecture) {
    case Arch::arm64:
    case Arch::universalArm64:
        return host == VeltraneArchitecture::arm64;
    case Arch::x86_64:
        return host == VeltraneArchitecture::x86_64 ||
               meetsReviewedMacOSCeilingQualification(item, host, environment.macOSVersion);
    case Arch::universalX86_64:
        return host == VeltraneArchitecture::x86_64;
    case Arch::universal:
        return host != VeltraneArchitecture::unknown;
    case Arch::unspecified:
        return false;
    }
    return false;
}

// The picker's and the selection's architecture test. A file of unstated architecture is checked
// only when it is installed, so it must come from a location that cannot be altered on the way.
bool isSelectableOnHost(const UpdateArtifact& artifact, const AppInventoryItem& item,
                        VeltraneArchitecture host, const InventoryRuleEnvironment& environment) {
    if (artifact.architecture == Arch::unspecified) {
        return isSecureDownload(artifact.downloadURL);
    }
    return isStatedArchitectureCompatible(artifact.architecture, item, host, environment);
}

bool isSibling(const UpdateArtifact& artifact, const UpdateArtifact& picked) {
    return artifact.downloadURL == picked.downloadURL &&
           artifact.architecture == picked.architecture;
}

// Moves the picked artifact in front of the other artifacts with its download location and
// architecture, so the offered download resolves to it; the others keep their relative order.
void movePickedBeforeSiblings(std::vector<UpdateArtifact>& artifacts, std::size_t pickedIndex) {
    const UpdateArtifact& picked = artifacts[pickedIndex];
    const auto siblingCount =
        std::count_if(artifacts.begin(), artifacts.end(),
                      [&](const UpdateArtifact& artifact) { return isSibling(artifact, picked); });
    if (siblingCount < 2) {
        return;
    }
    UpdateArtifact moved = std::move(artifacts[pickedIndex]);
    artifacts.erase(artifacts.begin() + static_cast<std::ptrdiff_t>(pickedIndex));
    const auto firstSibling =
        std::find_if(artifacts.begin(), artifacts.end(),
                     [&](const UpdateArtifact& artifact) { return isSibling(artifact, moved); });
    artifacts.insert(firstSibling, std::move(moved));
}

} // namespace

bool matchesOfferedUpdate(const UpdateArtifact& artifact, const AppInventoryItem& item) {
    if (artifact.expectedSHA256 != item.expectedUpdateSHA256 ||
        artifact.sparkleArchiveSignature != item.sparkleArchiveSignature ||
        artifact.sparkleArchiveDSASignature != item.sparkleArchiveDSASignature ||
        artifact.sparkleArchiveLength != item.sparkleArchiveLength) {
        return false;
    }
    if (artifact.version && artifact.version != item.latestVersion) {
        return false;
    }
    if (artifact.build && artifact.build != item.latestBuild) {
        return false;
    }
    const bool assisted =
        item.appLevelRequiresAssistedInstall.value_or(item.requiresAssistedInstall);
    if (assisted ? !item.requiresAssistedInstall
                 : artifact.requiresAssistedInstall != item.requiresAssistedInstall) {
        return false;
    }
    return artifact.notarizationStatus == item.updateArtifactNotarizationStatus;
}

std::vector<UpdateArtifact>
AppInventoryItem::selectableUpdateArtifacts(VeltraneArchitecture host,
                                            const InventoryRuleEnvironment& environment) const {
    std::vector<UpdateArtifact> selectable;
    std::copy_if(availableUpdateArtifacts.begin(), availableUpdateArtifacts.end(),
                 std::back_inserter(selectable), [&](const UpdateArtifact& artifact) {
                     return artifact.isAvailable() &&
                            isSelectableOnHost(artifact, *this, host, environment);
                 });
    return selectable;
}

std::optional<UpdateArtifact> AppInventoryItem::artifactForDownloadURL() const {
    if (!updateDownloadURL) {
        return std::nullopt;
    }
    std::vector<const UpdateArtifact*> candidates;
    for (const UpdateArtifact& artifact : availableUpdateArtifacts) {
        if (artifact.downloadURL == updateDownloadURL) {
            candidates.push_back(&artifact);
        }
    }
    if (selectedArtifactArchitecture) {
        std::vector<const UpdateArtifact*> selected;
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(selected),
                     [&](const UpdateArtifact* artifact) {
                         return artifact->architecture == *selectedArtifactArchitecture;
                     });
        if (!selected.empty()) {
            candidates = std::move(selected);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    const auto matching =
        std::find_if(candidates.begin(), candidates.end(), [&](const UpdateArtifact* artifact) {
            return matchesOfferedUpdate(*artifact, *this);
        });
    return matching != candidates.end() ? **matching : *candidates.front();
}

std::optional<UpdateArtifactArchitecture> AppInventoryItem::offeredUpdateArchitecture() const {
    if (downloadedUpdateURL && selectedArtifactArchitecture &&
        *selectedArtifactArchitecture != Arch::unspecified) {
        return reportedSelection(*selectedArtifactArchitecture);
    }
    if (const auto artifact = artifactForDownloadURL()) {
        if (artifact->architecture != Arch::unspecified) {
            return artifact->architecture;
        }
        return selectedArtifactArchitecture ? reportedSelection(*selectedArtifactArchitecture)
                                            : Arch::unspecified;
    }
    if (!updateDownloadURL) {
        return std::nullopt;
    }
    if (selectedArtifactArchitecture) {
        return reportedSelection(*selectedArtifactArchitecture);
    }
    return UpdateArtifact::inferArchitecture(updateDownloadURL->lastPathComponent());
}

std::optional<UpdateArtifactArchitecture> AppInventoryItem::expectedPayloadArchitecture() const {
    if (downloadedUpdateURL && selectedArtifactArchitecture &&
        *selectedArtifactArchitecture != Arch::unspecified) {
        return family(*selectedArtifactArchitecture);
    }
    if (const auto artifact = artifactForDownloadURL()) {
        return family(artifact->architecture);
    }
    if (selectedArtifactArchitecture) {
        return family(*selectedArtifactArchitecture);
    }
    if (const auto offered = offeredUpdateArchitecture()) {
        return family(*offered);
    }
    return std::nullopt;
}

UpdateArtifactFingerprint AppInventoryItem::updateArtifactFingerprint() const {
    const std::optional<UpdateArtifact> artifact = artifactForDownloadURL();
    // Once a download exists it belongs to the file picked for it, whatever the offer says now.
    const std::optional<Arch> architecture = downloadedUpdateURL && selectedArtifactArchitecture
                                                 ? selectedArtifactArchitecture
                                                 : offeredUpdateArchitecture();
    return UpdateArtifactFingerprint{
        .selectedArtifactID = artifact ? std::optional(artifact->id()) : std::nullopt,
        .downloadURL = updateDownloadURL,
        .expectedSHA256 = expectedUpdateSHA256,
        .publisherChecksum = artifact ? artifact->publisherChecksum : std::nullopt,
        .sparkleArchiveSignature = sparkleArchiveSignature,
        .sparkleArchiveDSASignature = sparkleArchiveDSASignature,
        .sparkleArchiveLength = sparkleArchiveLength,
        .architecture = architecture,
        .version = latestVersion,
        .build = latestBuild,
        .requiresAssistedInstall = requiresAssistedInstall,
        .notarizationStatus = updateArtifactNotarizationStatus,
        .updateChannel = std::string(toRawValue(updateChannel)),
    };
}

bool AppInventoryItem::offeredUpdateRunsOnThisMac(
    const InventoryRuleEnvironment& environment) const {
    const auto offered = offeredUpdateArchitecture();
    if (!offered) {
        return false;
    }
    if (*offered != Arch::unspecified) {
        return isStatedArchitectureCompatible(*offered, *this, environment.hostArchitecture,
                                              environment);
    }
    if (!isSecureDownload(updateDownloadURL)) {
        return false;
    }
    const auto artifact = artifactForDownloadURL();
    return !artifact || (artifact->isAvailable() && isSecureDownload(artifact->downloadURL));
}

AppInventoryItem
AppInventoryItem::selectUpdateArtifact(std::string_view artifactID, VeltraneArchitecture host,
                                       const InventoryRuleEnvironment& environment) const {
    const auto picked =
        std::find_if(availableUpdateArtifacts.begin(), availableUpdateArtifacts.end(),
                     [&](const UpdateArtifact& artifact) { return artifact.id() == artifactID; });
    if (picked == availableUpdateArtifacts.end()) {
        throw SelectionError(SelectionError::Kind::unknownArtifact);
    }
    if (!picked->isAvailable()) {
        throw SelectionError(SelectionError::Kind::unavailableArtifact);
    }
    if (picked->architecture == Arch::unspecified) {
        if (!isSecureDownload(picked->downloadURL)) {
            throw SelectionError(SelectionError::Kind::unverifiableArtifactArchitecture);
        }
    } else if (!isStatedArchitectureCompatible(picked->architecture, *this, host, environment)) {
        throw SelectionError(SelectionError::Kind::incompatibleArtifact);
    }

    const UpdateArtifact artifact = *picked;
    AppInventoryItem changed = *this;
    const UpdateArtifactFingerprint recorded = updateArtifactFingerprint();
    movePickedBeforeSiblings(
        changed.availableUpdateArtifacts,
        static_cast<std::size_t>(std::distance(availableUpdateArtifacts.begin(), picked)));

    const bool assisted = appLevelRequiresAssistedInstall.value_or(requiresAssistedInstall);
    changed.appLevelRequiresAssistedInstall = assisted;
    changed.updateDownloadURL = artifact.downloadURL;
    changed.expectedUpdateSHA256 = artifact.expectedSHA256;
    changed.sparkleArchiveSignature = artifact.sparkleArchiveSignature;
    changed.sparkleArchiveDSASignature = artifact.sparkleArchiveDSASignature;
    changed.sparkleArchiveLength = artifact.sparkleArchiveLength;
    changed.requiresAssistedInstall = assisted || artifact.requiresAssistedInstall;
    changed.updateArtifactNotarizationStatus = artifact.notarizationStatus;
    if (artifact.version) {
        changed.latestVersion = artifact.version;
    }
    if (artifact.build) {
        changed.latestBuild = artifact.build;
    }
    changed.selectedArtifactArchitecture = artifact.architecture;

    // A download made for another file no longer counts.
    if (changed.updateArtifactFingerprint() != recorded) {
        changed.downloadedUpdateURL.reset();
        changed.updateDownloadedAt.reset();
        changed.updateDownloadError.reset();
    }
    return changed;
}

} // namespace veltrane
