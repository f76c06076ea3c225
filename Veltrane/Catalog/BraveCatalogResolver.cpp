#include "Veltrane/Catalog/BraveCatalogResolver.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Veltrane/Catalog/GitHubReleaseCatalogResolver.h"
#include "Veltrane/Catalog/VendorPageResolverSupport.h"
#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Sources/GitHubOwnerConsistency.h"
#include "Veltrane/Sources/GitHubProvenanceReleaseResponse.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

// The latest release as the REST API returns it, read strictly: a missing tag or asset list, a
// value of the wrong type (also under an optional key) or a malformed asset fails the document.
// The installer asset of the release, only when it belongs to exactly `version` of the
// repository and carries a digest. The chosen name is the universal package, which fits every
// host architecture.
const GitHubReleaseDownloadAsset* acceptedInstaller(const GitHubRelease& release,
                                                    const std::string& version) {
    const auto asset =
        std::find_if(release.assets.begin(), release.assets.end(), [](const auto& candidate) {
            return text::equalsIgnoringCase(candidate.name, braveInstallerAssetName);
        });
    if (asset == release.assets.end()) {
        return nullptr;
    }
    const std::string releaseVersion =
        gitHubReleaseTagVersion(release.tagName).value_or(release.tagName);
    if (releaseVersion != version ||
        !gitHubReleaseURLMatchesRepository(asset->browserDownloadURL, braveRepository) ||
        !normalizedGitHubDigest(asset->digest)) {
        return nullptr;
    }
    return &*asset;
}

} // namespace

std::optional<ResolvedCatalogMetadata>
resolveBraveVersions(const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
                     const CatalogMetadataFetch& fetch, std::stop_token stop) {
    const std::string configuredChannel = text::trimmed(source.channel.value_or(""));
    const std::string channel = configuredChannel.empty() ? "release" : configuredChannel;
    const auto platform = releasePlatformName(source.platform, architecture);
    if (!platform || !isResolverPathToken(channel) || !isResolverPathToken(*platform)) {
        return std::nullopt;
    }
    const auto versionsURL = URL::fromString("https://" + std::string(braveVersionsHost) +
                                             "/latest/" + channel + "-" + *platform + ".version");
    if (!versionsURL) {
        return std::nullopt;
    }
    const auto versionsFile = utf8PageText(fetch(*versionsURL, stop));
    if (!versionsFile) {
        return std::nullopt;
    }
    const std::string version = text::trimmed(*versionsFile);
    if (!isResolverPathToken(version)) {
        return std::nullopt;
    }
    const auto releasePageURL =
        URL::fromString("https://" + std::string(gitHubWebHost) + "/" +
                        std::string(braveRepository) + "/releases/tag/v" + version);
    if (!releasePageURL) {
        return std::nullopt;
    }
    const auto latestReleaseURL =
        *URL::fromString("https://" + std::string(gitHubAPIHost) + "/repos/" +
                         std::string(braveRepository) + "/releases/latest");
    const auto release = decodeFromData<GitHubRelease>(fetch(latestReleaseURL, stop));

    ResolvedCatalogMetadata metadata;
    metadata.latestVersion = version;
    if (const auto* installer = acceptedInstaller(release, version)) {
        metadata.downloadURL = installer->browserDownloadURL;
        metadata.expectedSHA256 = normalizedGitHubDigest(installer->digest);
    }
    metadata.releaseNotesURL = release.htmlURL ? release.htmlURL : releasePageURL;
    return metadata;
}

} // namespace veltrane
