#include <algorithm>

#include "Veltrane/Catalog/CuratedCatalogRecord.h"
#include "Veltrane/Catalog/CuratedRecordReviews.h"
#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view rosettaThroughMacOS27 = "through_macos_27";
constexpr std::string_view rosettaFirstSystem = "15.0";
constexpr std::string_view rosettaEndSystem = "28.0";
constexpr std::string_view netBirdBundleIdentifier = "io.netbird.client";

// The archive kinds an automatic GitHub release may be installed from.
bool isAutomaticReleaseArchive(const URL& url) {
    const std::string extension = text::lowercased(url.pathExtension());
    return extension == "zip" || extension == "dmg" || extension == "7z";
}

bool isOlder(std::string_view version, std::string_view than) {
    return AppVersionComparator::compare(version, than) == ComparisonResult::orderedAscending;
}

// Apple silicon Macs translate Intel code from macOS 15.0 until Rosetta goes away in 28.0.
bool isRosettaCompatibleSystem(VeltraneArchitecture architecture, std::string_view systemVersion) {
    return architecture == VeltraneArchitecture::arm64 &&
           !isOlder(systemVersion, rosettaFirstSystem) && isOlder(systemVersion, rosettaEndSystem);
}

bool isRosettaOnlyVendorDownload(const CuratedCatalogUpdateSource& source) {
    return source.type == CuratedCatalogUpdateSource::SourceType::vendorDownloadArtifact &&
           source.rosettaCompatibility == rosettaThroughMacOS27 &&
           source.supportedArchitectures == std::vector<std::string>{"x86_64"};
}

} // namespace

bool noReviewedRosettaSource(const CuratedCatalogUpdateSource& /*source*/) {
    return false;
}

CuratedRecordReviews unreviewedCuratedRecordReviews() {
    return {
        .isReviewedRosettaSource = noReviewedRosettaSource,
        .netBirdPackage = {},
        .netBirdRepositoryID = std::nullopt,
        .hostedVendors = {},
    };
}

bool CuratedCatalogUpdateSource::isCompatible(VeltraneArchitecture architecture,
                                              std::string_view systemVersion,
                                              const CuratedRecordReviews& reviews) const {
    const bool rosettaReviewed = isRosettaOnlyVendorDownload(*this) &&
                                 reviews.isReviewedRosettaSource &&
                                 reviews.isReviewedRosettaSource(*this) &&
                                 isRosettaCompatibleSystem(architecture, systemVersion);
    if (!rosettaReviewed && !supportedArchitectures.empty()) {
        const std::string_view host = toRawValue(architecture);
        if (std::ranges::none_of(supportedArchitectures, [&](const std::string& listed) {
                return text::equalsIgnoringCase(listed, host);
            })) {
            return false;
        }
    }
    return !minimumSystemVersion || !isOlder(systemVersion, *minimumSystemVersion);
}

bool CuratedCatalogRecord::acceptsDirectDownload(const URL& downloadURL,
                                                 const std::set<std::string>& allowedExtensions,
                                                 std::string_view bundleIdentifierText,
                                                 const std::optional<std::string>& team,
                                                 const CuratedRecordReviews& reviews) const {
    if (allowedExtensions.contains(text::lowercased(downloadURL.pathExtension()))) {
        return team.has_value();
    }
    const ReviewedPackageConfiguration& netBird = reviews.netBirdPackage;
    if (bundleIdentifierText != netBirdBundleIdentifier || netBird.netBirdTeamIdentifier.empty() ||
        team != netBird.netBirdTeamIdentifier) {
        return false;
    }
    if (!reviews.netBirdRepositoryID || !updateSource ||
        updateSource->githubRepositoryID != reviews.netBirdRepositoryID) {
        return false;
    }
    // Without a version there is no package address to compare with.
    if (latestVersion != latestBuild || !latestVersion || !netBird.netBirdReleasePackageURL) {
        return false;
    }
    const auto packageURL = netBird.netBirdReleasePackageURL(latestVersion);
    return packageURL && *packageURL == downloadURL;
}

std::optional<UpdatePublisherIdentity> CuratedCatalogRecord::gitHubPublisherIdentity(
    const std::optional<std::string>& repositoryFullName, const std::optional<URL>& downloadURL,
    const std::optional<std::string>& expectedSHA256, const std::optional<std::string>& team,
    CatalogEntry::Provider provider, bool automaticReleaseQualified,
    std::string_view bundleIdentifierText) const {
    if (!updateSource ||
        updateSource->type != CuratedCatalogUpdateSource::SourceType::githubReleases ||
        !updateSource->automaticUpdateEligible || !repositoryFullName ||
        !updateSource->githubRepositoryID || !downloadURL ||
        !isAutomaticReleaseArchive(*downloadURL) || !expectedSHA256 || !team ||
        !gitHubReleaseURLMatchesRepository(downloadURL, *repositoryFullName)) {
        return std::nullopt;
    }
    if (provider == CatalogEntry::Provider::hosted && !automaticReleaseQualified) {
        return std::nullopt;
    }
    const std::string_view bundle = updateSource->expectedBundleIdentifier
                                        ? std::string_view(*updateSource->expectedBundleIdentifier)
                                        : bundleIdentifierText;
    return makeUpdatePublisherIdentity(bundle, *team, *updateSource->githubRepositoryID,
                                       *repositoryFullName);
}

} // namespace veltrane
