#include "Veltrane/Catalog/CatalogLookupNotices.h"

#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/GitHubReleaseRules.h"

namespace veltrane {

std::optional<std::string_view> sourceStatusNoticeText(std::string_view reason) {
    if (reason == sourceNotFreshReason) {
        return "The publisher could not be verified recently. Please check again.";
    }
    if (reason == nativeInspectionPendingReason) {
        return "Verifying installer. Veltrane is checking the publisher’s package before offering "
               "this update.";
    }
    if (reason == sourceWithdrawnReason) {
        return updateSourceUnavailableMessage;
    }
    return std::nullopt;
}

std::map<std::string, std::string>
sourceStatusNoticeMap(const std::vector<SourceStatusNotice>& notices) {
    std::map<std::string, std::string> map;
    for (const auto& [bundleIdentifier, notice] : notices) {
        map.try_emplace(bundleIdentifier, notice);
    }
    return map;
}

bool isVerifiableTeamIdentifier(std::string_view teamIdentifier) {
    const std::string team = text::uppercased(text::trimmed(teamIdentifier));
    constexpr std::size_t teamIdentifierLength = 10;
    return team.size() == teamIdentifierLength && std::all_of(team.begin(), team.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

std::optional<URL> preferredDownloadURL(const std::vector<URL>& urls,
                                        VeltraneArchitecture architecture) {
    const auto found = std::find_if(urls.begin(), urls.end(), [&](const URL& url) {
        // The file name percent-decoded once, as the server names the file.
        const AssetNameArchitectures named =
            inferArchitectureFromAssetName(url.lastPathComponent());
        if (named.namesUniversal || named.namesAppleSilicon == named.namesIntel) {
            return true;
        }
        return named.namesAppleSilicon ? architecture == VeltraneArchitecture::arm64
                                       : architecture == VeltraneArchitecture::x86_64;
    });
    if (found == urls.end()) {
        return std::nullopt;
    }
    return *found;
}

std::vector<URL> presentURLs(const std::vector<std::optional<URL>>& urls) {
    std::vector<URL> present;
    for (const auto& url : urls) {
        if (url) {
            present.push_back(*url);
        }
    }
    return present;
}

std::optional<URL> gitHubReleaseURLForRepository(const std::optional<URL>& url,
                                                 const std::optional<std::string>& repository) {
    if (!url || !repository || !gitHubReleaseURLMatchesRepository(url, *repository)) {
        return std::nullopt;
    }
    return url;
}

} // namespace veltrane
