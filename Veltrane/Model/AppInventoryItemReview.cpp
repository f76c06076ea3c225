#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Model/InstallReviewConfiguration.h"
#include "Veltrane/Model/PinnedDigest.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/PublisherTrustRules.h"

namespace veltrane {

namespace {

// --- Fixed identifiers and limits of the rules below ---

constexpr std::string_view tinycastBundleIdentifier = "com.tinycast.app";
constexpr std::string_view tinycastBetaBundleIdentifier = "com.tinycast.app.beta";

constexpr std::string_view kerligBundleIdentifier = "com.electron.kerlig";
constexpr std::string_view yuzuBundleIdentifier = "com.yuzu-emu.yuzu";
constexpr std::string_view realVNCConnectBundleIdentifier = "com.realvnc.rvncconnect";
constexpr std::string_view captureOneBundleIdentifier = "com.captureone.captureone16";
constexpr std::string_view diskDrillBundleIdentifier = "com.cleverfiles.diskdrill";

// Applications whose offer counts as a major upgrade when its first version component grows,
// compared with the lower-cased bundle identifier; the configured ones with their developers'
// names (install_review::personalMajorVersionBundleIdentifiers) come on top.
constexpr std::array<std::string_view, 7> majorVersionPublisherBundleIdentifiers = {
    "com.scootersoftware.beyondcompare",
    "com.flyingmeat.retrobatch",
    "com.cisdem.videoconverter",
    "com.techsmith.camtasia",
    "com.idemfactor.click2minimize",
    "com.wondershare.recoverit.videorepair",
    "net.maxon.cinema4d",
};

// Versions numbered by year do not count as major upgrades.
constexpr std::int64_t firstYearVersionNumber = 1900;

constexpr std::array<std::string_view, 4> digestPinnedGitHubExtensions = {"app", "dmg", "zip",
                                                                          "7z"};
constexpr std::array<std::string_view, 3> digestPinnedRepositoryExtensions = {"zip", "dmg", "7z"};

// --- Helpers ---

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& values, std::string_view value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool isBlank(const std::optional<std::string>& text) {
    return !hasNonBlankText(text);
}

std::string lowercasedBundleIdentifier(const AppInventoryItem& item) {
    return text::lowercased(item.bundleIdentifier);
}

std::string lowercasedExtension(const URL& url) {
    return text::lowercased(url.pathExtension());
}

// A whole integer as a version component reads it: ASCII digits with an optional sign, within 64
// bits. Anything else (blank, other characters, overflow) is not an integer.
std::optional<std::int64_t> integerValue(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The pieces of a version between its dots, empty pieces skipped.
std::vector<std::string_view> dotSeparatedParts(std::string_view version) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= version.size()) {
        const std::size_t dot = std::min(version.find('.', start), version.size());
        if (dot > start) {
            parts.push_back(version.substr(start, dot - start));
        }
        start = dot + 1;
    }
    return parts;
}

// The first two dot-separated parts that are integers.
std::vector<std::int64_t> leadingIntegerPair(std::string_view version) {
    std::vector<std::int64_t> values;
    const std::vector<std::string_view> parts = dotSeparatedParts(version);
    for (std::size_t index = 0; index < parts.size() && index < 2; ++index) {
        if (const auto value = integerValue(parts[index])) {
            values.push_back(*value);
        }
    }
    return values;
}

// A change of the first or the second component is a new major release of this application.
bool isCaptureOneMajorUpgrade(const AppInventoryItem& item) {
    if (!item.latestVersion) {
        return false;
    }
    const std::vector<std::int64_t> installed = leadingIntegerPair(item.version);
    const std::vector<std::int64_t> offered = leadingIntegerPair(*item.latestVersion);
    if (installed.size() != 2 || offered.size() != 2) {
        // Without two numbers to compare the offer cannot be shown to stay within the release.
        return true;
    }
    return std::lexicographical_compare(installed.begin(), installed.end(), offered.begin(),
                                        offered.end());
}

// The first core component of a semantic version, when it is a number before year numbering.
std::optional<std::int64_t> preYearMajorComponent(std::string_view version) {
    if (version.find('.') == std::string_view::npos) {
        return std::nullopt;
    }
    const auto parsed = SemanticAppVersionParseCache::shared().parsedVersion(version);
    if (!parsed || parsed->core.empty()) {
        return std::nullopt;
    }
    const auto major = integerValue(parsed->core.front());
    if (!major || *major >= firstYearVersionNumber) {
        return std::nullopt;
    }
    return major;
}

bool isDiskDrillMajorUpgrade(const AppInventoryItem& item) {
    std::optional<std::string> offered;
    if (const auto metadata = item.effectiveLatestVersionMetadata();
        metadata && metadata->marketingVersion) {
        offered = metadata->marketingVersion;
    } else {
        offered = item.latestVersion;
    }
    if (!offered) {
        return false;
    }
    const auto installedMajor = preYearMajorComponent(item.version);
    const auto offeredMajor = preYearMajorComponent(*offered);
    return installedMajor && offeredMajor && *installedMajor < *offeredMajor;
}

bool isPublisherMajorUpgrade(const AppInventoryItem& item) {
    const std::vector<std::string_view> installedParts = dotSeparatedParts(item.version);
    if (installedParts.empty() || !item.latestVersion) {
        return false;
    }
    const std::vector<std::string_view> offeredParts = dotSeparatedParts(*item.latestVersion);
    if (offeredParts.empty()) {
        return false;
    }
    const auto installed = integerValue(installedParts.front());
    const auto offered = integerValue(offeredParts.front());
    return installed && offered && *installed < *offered;
}

bool isMajorVersionPublisher(std::string_view lowercasedIdentifier) {
    if (contains(majorVersionPublisherBundleIdentifiers, lowercasedIdentifier)) {
        return true;
    }
    // An unconfigured (empty) entry must not match an item without a bundle identifier.
    return !lowercasedIdentifier.empty() &&
           contains(install_review::personalMajorVersionBundleIdentifiers, lowercasedIdentifier);
}

// What follows "/<owner>/<name>/releases/download/v" in a release-asset path: the version, then
// the edition's file carrying the same version again.
bool isTinycastAssetTail(std::string_view tail, bool isBeta) {
    static const Regex stableTail("^([0-9]+\\.[0-9]+\\.[0-9]+)/Tinycast-Universal-\\1\\.zip$");
    static const Regex betaTail("^([0-9]+\\.[0-9]+\\.[0-9]+-beta\\.[0-9]+)/Tinycast-\\1\\.zip$");
    return (isBeta ? betaTail : stableTail).matchesEntirely(tail);
}

// Whether publisher trust can build the record on which the user accepts the update: the licence
// coverage of one publisher, the consent for one emulator copy, the trust in an unsigned release,
// a signed package or an update despite a broken signature. Publisher trust does not build these
// records yet, so none is built and no such update is taken as trusted; each of these becomes a
// call to the publisher-trust builder of the same name once it exists.
bool canBuildLicenseCoverageIdentity(const AppInventoryItem& /*item*/,
                                     const InventoryRuleEnvironment& /*environment*/) {
    return false;
}
bool canBuildEdenForgejoConsentIdentity(const AppInventoryItem& /*item*/,
                                        const InventoryRuleEnvironment& /*environment*/) {
    return false;
}
bool canBuildUnsignedUpdateTrustIdentity(const AppInventoryItem& /*item*/,
                                         const InventoryRuleEnvironment& /*environment*/) {
    return false;
}
bool canBuildSignedPackageTrustIdentity(const AppInventoryItem& /*item*/,
                                        const InventoryRuleEnvironment& /*environment*/) {
    return false;
}
bool canBuildInvalidSignatureTrustIdentity(const AppInventoryItem& /*item*/,
                                           const InventoryRuleEnvironment& /*environment*/) {
    return false;
}

} // namespace

std::optional<std::string>
install_review::reviewedReleaseSourceIdentifier(const AppInventoryItem& item,
                                               const ReleaseRepository& repository) {
    const bool isBeta = item.bundleIdentifier == tinycastBetaBundleIdentifier;
    if (!repository.isConfigured() || !item.updateDownloadURL ||
        (!isBeta && item.bundleIdentifier != tinycastBundleIdentifier)) {
        return std::nullopt;
    }
    const URL& url = *item.updateDownloadURL;
    if (url.scheme() != "https" || url.host() != gitHubWebHost || url.user() || url.password() ||
        url.port() || url.query() || url.fragment()) {
        return std::nullopt;
    }
    const std::string prefix = "/" + std::string(repository.owner) + "/" +
                               std::string(repository.name) + "/releases/download/v";
    const std::string path = url.path();
    if (!path.starts_with(prefix) ||
        !isTinycastAssetTail(std::string_view(path).substr(prefix.size()), isBeta)) {
        return std::nullopt;
    }
    return "github:" + std::to_string(repository.repositoryID) + ":" +
           std::string(repository.owner) + "/" + std::string(repository.name);
}

bool AppInventoryItem::installRequiresReview(const InventoryRuleEnvironment& environment) const {
    if (isCatalogPackageContainmentBlocked(*this)) {
        return false;
    }
    if (hasKerligUpdate(environment)) {
        return canBuildLicenseCoverageIdentity(*this, environment);
    }
    if (bundleIdentifier == yuzuBundleIdentifier) {
        return canBuildEdenForgejoConsentIdentity(*this, environment);
    }
    return hasDigestPinnedPublisherRepositoryDownload() || hasDigestPinnedGitHubDownload() ||
           hasUserTrustedUnsignedUpdate(environment) || hasUserTrustedSignedPackage(environment) ||
           hasUserTrustedInvalidSignature(environment);
}

bool AppInventoryItem::hasDigestPinnedGitHubDownload() const {
    if (signingStatus != SigningStatus::valid || !isBlank(teamIdentifier)) {
        return false;
    }
    if (!releaseSourceIdentifier() || !updateDownloadURL) {
        return false;
    }
    const auto& scheme = updateDownloadURL->scheme();
    if (!scheme || text::lowercased(*scheme) != "https") {
        return false;
    }
    return contains(digestPinnedGitHubExtensions, lowercasedExtension(*updateDownloadURL)) &&
           normalizedPinnedSHA256Digest(expectedUpdateSHA256).has_value();
}

bool AppInventoryItem::hasDigestPinnedPublisherRepositoryDownload() const {
    if (isCatalogPackageContainmentBlocked(*this) || !requiresAssistedInstall) {
        return false;
    }
    if (updateArtifactNotarizationStatus == ArtifactNotarizationStatus::notNotarized ||
        updateArtifactNotarizationStatus == ArtifactNotarizationStatus::failed) {
        return false;
    }
    if (!isBlank(teamIdentifier) || !updatePublisherIdentity ||
        !matchesBundleIdentifier(*updatePublisherIdentity, *this)) {
        return false;
    }
    if (!gitHubReleaseURLMatchesRepository(updateDownloadURL,
                                           updatePublisherIdentity->githubRepositoryFullName)) {
        return false;
    }
    return contains(digestPinnedRepositoryExtensions, lowercasedExtension(*updateDownloadURL)) &&
           normalizedPinnedSHA256Digest(expectedUpdateSHA256).has_value();
}

bool AppInventoryItem::hasUserTrustedUnsignedUpdate(
    const InventoryRuleEnvironment& environment) const {
    return !isCatalogPackageContainmentBlocked(*this) &&
           canBuildUnsignedUpdateTrustIdentity(*this, environment);
}

bool AppInventoryItem::hasUserTrustedSignedPackage(
    const InventoryRuleEnvironment& environment) const {
    // This publisher's package is installed by rules of its own.
    if (isCatalogPackageContainmentBlocked(*this) ||
        lowercasedBundleIdentifier(*this) == realVNCConnectBundleIdentifier) {
        return false;
    }
    return canBuildSignedPackageTrustIdentity(*this, environment);
}

bool AppInventoryItem::hasUserTrustedInvalidSignature(
    const InventoryRuleEnvironment& environment) const {
    return !isCatalogPackageContainmentBlocked(*this) &&
           canBuildInvalidSignatureTrustIdentity(*this, environment);
}

std::optional<std::string> AppInventoryItem::releaseSourceIdentifier() const {
    switch (updateChannel) {
    case UpdateChannel::direct:
        return install_review::reviewedReleaseSourceIdentifier(
            *this, install_review::tinycastReleaseRepository);
    case UpdateChannel::homebrewCask:
        if (isBlank(homebrewCaskToken)) {
            return std::nullopt;
        }
        return homebrewCaskToken;
    default:
        return std::nullopt;
    }
}

bool AppInventoryItem::isMajorVersionUpgrade() const {
    const std::string identifier = lowercasedBundleIdentifier(*this);
    if (identifier == captureOneBundleIdentifier) {
        return isCaptureOneMajorUpgrade(*this);
    }
    if (identifier == diskDrillBundleIdentifier) {
        return isDiskDrillMajorUpgrade(*this);
    }
    if (isMajorVersionPublisher(identifier)) {
        return isPublisherMajorUpgrade(*this);
    }
    return false;
}

bool AppInventoryItem::hasKerligUpdate(const InventoryRuleEnvironment& environment) const {
    return lowercasedBundleIdentifier(*this) == kerligBundleIdentifier &&
           hasAvailableUpdate(environment);
}

bool AppInventoryItem::requiresOperatingSystemReview() const {
    return latestVersionMetadata && latestVersionMetadata->compatibilityEvidence &&
           latestVersionMetadata->compatibilityEvidence->requiresOperatingSystemReview == true;
}

std::optional<std::string> AppInventoryItem::operatingSystemReviewMessage() const {
    if (!requiresOperatingSystemReview()) {
        return std::nullopt;
    }
    return latestVersionMetadata->compatibilityEvidence->operatingSystemReviewMessage();
}

} // namespace veltrane
