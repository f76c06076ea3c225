#include "Veltrane/Catalog/CorroboratedArtifacts.h"

#include <algorithm>
#include <string>

#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool namesFile(const UpdateArtifact& artifact, const std::string& fileName) {
    return artifact.downloadURL && artifact.downloadURL->lastPathComponent() == fileName;
}

} // namespace

std::vector<UpdateArtifact> corroboratedArtifacts(const CatalogEntry& witness,
                                                  const CatalogEntry& base) {
    if (!witness.updateDownloadURL || !witness.expectedUpdateSHA256) {
        return {};
    }
    const URL& download = *witness.updateDownloadURL;
    const std::string fileName = download.lastPathComponent();
    const auto sameFile =
        std::find_if(base.updateArtifacts.begin(), base.updateArtifacts.end(),
                     [&](const UpdateArtifact& artifact) { return namesFile(artifact, fileName); });
    const UpdateArtifact* sameFileArtifact =
        sameFile == base.updateArtifacts.end() ? nullptr : &*sameFile;
    const auto own = std::find_if(
        witness.updateArtifacts.begin(), witness.updateArtifacts.end(),
        [&](const UpdateArtifact& artifact) { return artifact.downloadURL == download; });

    UpdateArtifact artifact;
    artifact.architecture = sameFileArtifact ? sameFileArtifact->architecture
                                             : UpdateArtifact::inferArchitecture(fileName);
    artifact.downloadURL = download;
    // Kept as written (trimmed) once it reads as a SHA-256 digest.
    if (normalizedGitHubDigest(*witness.expectedUpdateSHA256)) {
        artifact.expectedSHA256 = text::trimmed(*witness.expectedUpdateSHA256);
    }
    if (sameFileArtifact) {
        artifact.publisherChecksum = trimmedNonBlank(sameFileArtifact->publisherChecksum);
    }
    artifact.version = trimmedNonBlank(base.latestVersion);
    artifact.build = trimmedNonBlank(base.latestBuild);
    const bool reviewFirst =
        witness.requiresAssistedInstall ||
        witness.artifactNotarizationStatus == ArtifactNotarizationStatus::notNotarized;
    artifact.disposition =
        reviewFirst ? UpdateArtifactDisposition::reviewFirst : UpdateArtifactDisposition::automatic;
    artifact.requiresAssistedInstall = reviewFirst;
    artifact.notarizationStatus = witness.artifactNotarizationStatus;
    artifact.isGitHubReleaseSource = true;
    if (own != witness.updateArtifacts.end()) {
        artifact.evidence = own->evidence;
    } else {
        artifact.evidence = {UpdateArtifactEvidence::reviewedCatalog,
                             UpdateArtifactEvidence::githubPublishedDigest};
    }
    if (sameFileArtifact) {
        artifact.evidence.insert(sameFileArtifact->evidence.begin(),
                                 sameFileArtifact->evidence.end());
    }

    std::vector<UpdateArtifact> artifacts;
    artifacts.reserve(base.updateArtifacts.size() + 1);
    bool replaced = false;
    for (const auto& existing : base.updateArtifacts) {
        if (namesFile(existing, fileName)) {
            artifacts.push_back(artifact);
            replaced = true;
        } else {
            artifacts.push_back(existing);
        }
    }
    if (!replaced) {
        artifacts.push_back(std::move(artifact));
    }
    return artifacts;
}

} // namespace veltrane
