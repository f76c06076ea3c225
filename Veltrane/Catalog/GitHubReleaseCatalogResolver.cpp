#include "Veltrane/Catalog/GitHubReleaseCatalogResolver.h"

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/CatalogResolverText.h"
#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Sources/GitHubProvenanceReleaseResponse.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// Longer reviewed patterns are refused rather than searched.
constexpr std::size_t maximumAssetPatternCharacters = 255;

bool isConfirmed(const GitHubReleaseDownloadAsset& asset, VeltraneArchitecture architecture,
                 const std::string& repository) {
    return gitHubAssetNameAdmitsHost(asset.name, architecture) &&
           gitHubReleaseURLMatchesRepository(asset.browserDownloadURL, repository);
}

struct AssetSelection {
    std::optional<GitHubReleaseDownloadAsset> asset;
    bool usedSelector = false;
};

AssetSelection selectAsset(const CuratedCatalogUpdateSource& source, const GitHubRelease& release,
                           VeltraneArchitecture architecture, const std::string& repository) {
    const bool hasSelector =
        firstTrimmedNonEmpty({source.downloadAssetName, source.downloadAssetPattern}).has_value();
    if (!hasSelector) {
        const auto ranked = rankedGitHubReleaseAssets(release.assets, architecture, repository);
        if (ranked.empty()) {
            return {};
        }
        return {.asset = ranked.front(), .usedSelector = false};
    }

    const bool byName = source.downloadAssetName && !source.downloadAssetName->empty();
    std::vector<const GitHubReleaseDownloadAsset*> candidates;
    for (const GitHubReleaseDownloadAsset& asset : release.assets) {
        const bool named =
            byName ? asset.name == *source.downloadAssetName
                   : assetNameMatchesPattern(asset.name, source.downloadAssetPattern.value_or(""));
        if (named && isConfirmed(asset, architecture, repository)) {
            candidates.push_back(&asset);
        }
    }
    if (source.automaticUpdateEligible || source.reviewFirstEligible) {
        if (candidates.size() != 1) {
            throw CatalogProviderError::commandFailed(std::string(gitHubAssetSelectorMessage));
        }
    }
    if (candidates.empty()) {
        return {.asset = std::nullopt, .usedSelector = true};
    }
    return {.asset = *candidates.front(), .usedSelector = true};
}

std::vector<UpdateArtifact> releaseArtifacts(const std::vector<GitHubReleaseDownloadAsset>& sources,
                                             VeltraneArchitecture architecture,
                                             const std::string& repository,
                                             const AppVersionMetadata& version) {
    std::vector<UpdateArtifact> artifacts;
    for (const GitHubReleaseDownloadAsset& asset :
         rankedGitHubReleaseAssets(sources, architecture, repository)) {
        if (!asset.browserDownloadURL) {
            continue;
        }
        UpdateArtifact artifact =
            makeGitHubReleaseArtifact(asset, version.marketingVersion, version.build,
                                      {UpdateArtifactEvidence::reviewedCatalog});
        // A reviewed repository's published digest is enough to install without asking.
        artifact.requiresAssistedInstall = false;
        if (artifact.expectedSHA256) {
            artifact.disposition = UpdateArtifactDisposition::automatic;
        }
        artifacts.push_back(std::move(artifact));
    }
    return artifacts;
}

} // namespace

bool gitHubAssetNameAdmitsHost(std::string_view name, VeltraneArchitecture architecture) {
    const AssetNameArchitectures names = inferArchitectureFromAssetName(name);
    if (names.namesUniversal || names.namesAppleSilicon == names.namesIntel) {
        return true;
    }
    switch (architecture) {
    case VeltraneArchitecture::arm64:
        return names.namesAppleSilicon;
    case VeltraneArchitecture::x86_64:
        return names.namesIntel;
    case VeltraneArchitecture::unknown:
        return false;
    }
    return false;
}

bool assetNameMatchesPattern(std::string_view name, std::string_view pattern) {
    if (pattern.empty() || text::graphemeCount(pattern) > maximumAssetPatternCharacters) {
        return false;
    }
    const std::string loweredName = text::lowercased(name);
    const std::string loweredPattern = text::lowercased(pattern);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t star = loweredPattern.find('*', start);
        pieces.emplace_back(loweredPattern.data() + start,
                            (star == std::string::npos ? loweredPattern.size() : star) - start);
        if (star == std::string::npos) {
            break;
        }
        start = star + 1;
    }
    // Without a wildcard the name must be the pattern, not merely begin and end with it.
    if (pieces.size() == 1) {
        return loweredName == pieces.front();
    }

    const bool startsWithWildcard = loweredPattern.front() == '*';
    std::size_t position = 0;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        const std::string_view piece = pieces[index];
        if (piece.empty()) {
            continue;
        }
        if (index == 0 && !startsWithWildcard) {
            if (!std::string_view(loweredName).starts_with(piece)) {
                return false;
            }
            position = piece.size();
            continue;
        }
        const std::size_t found = loweredName.find(piece, position);
        if (found == std::string::npos) {
            return false;
        }
        position = found + piece.size();
    }
    const std::string_view last = pieces.back();
    if (!last.empty() && loweredPattern.back() != '*') {
        return std::string_view(loweredName).ends_with(last);
    }
    return true;
}

std::optional<ResolvedCatalogMetadata>
resolveGitHubReleases(const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
                      const CatalogMetadataFetch& fetch, std::stop_token stop) {
    if (!source.owner || source.owner->empty() || !source.repo || source.repo->empty()) {
        return std::nullopt;
    }
    const std::optional<URL> address =
        URL::fromString(std::string(gitHubReleaseAPIBase) + "/repos/" + *source.owner + "/" +
                        *source.repo + "/releases/latest");
    if (!address) {
        return std::nullopt;
    }
    const Data body = fetch(*address, stop);
    const auto release = decodeFromData<GitHubRelease>(body);
    const std::string repository = *source.owner + "/" + *source.repo;

    AssetSelection selection = selectAsset(source, release, architecture, repository);
    if (selection.asset && !isConfirmed(*selection.asset, architecture, repository)) {
        selection.asset.reset();
    }

    AppVersionMetadata version = gitHubReleaseVersionMetadata(release.tagName, std::nullopt,
                                                              release.prerelease.value_or(false));

    ResolvedCatalogMetadata metadata;
    metadata.latestVersion = version.marketingVersion;
    metadata.latestBuild = version.build;
    if (!source.isMetadataOnlyInference) {
        std::vector<GitHubReleaseDownloadAsset> artifactSources;
        if (!selection.usedSelector) {
            artifactSources = release.assets;
        } else if (selection.asset) {
            artifactSources.push_back(*selection.asset);
        }
        metadata.updateArtifacts =
            releaseArtifacts(artifactSources, architecture, repository, version);
        if (selection.asset) {
            metadata.downloadURL = selection.asset->browserDownloadURL;
            metadata.expectedSHA256 = normalizedGitHubDigest(selection.asset->digest);
        }
    }
    metadata.versionMetadata = std::move(version);
    metadata.releaseNotesURL = release.htmlURL;
    metadata.releaseNotesSummary =
        ReleaseNotesMarkdown::plainText(summarizedReleaseNotes(release.body));
    return metadata;
}

} // namespace veltrane
