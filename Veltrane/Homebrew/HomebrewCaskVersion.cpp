#include "Veltrane/Homebrew/HomebrewCaskVersion.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace homebrew_detail {

std::vector<std::string_view> splitOnce(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < text.size() && pieces.empty()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    if (start < text.size()) {
        pieces.push_back(text.substr(start));
    }
    return pieces;
}

bool isNumericText(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        if (!version_text::isNumberCharacter(version_text::decodeNext(text, index))) {
            return false;
        }
    }
    return !text.empty();
}

} // namespace homebrew_detail

namespace {

using homebrew_detail::isNumericText;
using homebrew_detail::splitOnce;

constexpr std::string_view latestWord = "latest";
constexpr std::string_view creativeCloudToken = "adobe-creative-cloud";

constexpr std::array<std::string_view, 10> prereleaseLabelPrefixes = {
    "alpha", "beta", "rc", "pre", "preview", "dev", "nightly", "canary", "eap", "snapshot"};

bool isDottedNumber(std::string_view text) {
    static const Regex dottedNumber("^\\d+(?:\\.\\d+)+$");
    return dottedNumber.matches(text);
}

bool isLatest(const std::optional<std::string>& version) {
    return version && *version == latestWord;
}

bool isCreativeCloud(const HomebrewCatalogCask& cask) {
    return text::equalsIgnoringCase(cask.token, creativeCloudToken);
}

} // namespace

std::optional<std::string> normalizedCaskVersion(const std::optional<std::string>& version) {
    const std::optional<std::string> trimmed = trimmedNonBlank(version);
    if (!trimmed) {
        return std::nullopt;
    }
    const std::vector<std::string_view> commaPieces = splitOnce(*trimmed, ',');
    std::string beforeComma = commaPieces.empty() ? *trimmed : text::trimmed(commaPieces.front());
    const std::vector<std::string_view> hyphenPieces = splitOnce(beforeComma, '-');
    if (hyphenPieces.size() == 2) {
        std::string base = text::trimmed(hyphenPieces[0]);
        if (isDottedNumber(base) && !isPrereleaseLabel(text::trimmed(hyphenPieces[1]))) {
            return base;
        }
    }
    return beforeComma;
}

bool isPrereleaseLabel(std::string_view text) {
    const std::string lower = text::lowercased(text);
    return std::ranges::any_of(prereleaseLabelPrefixes,
                               [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

bool isHyphenatedNumericVersion(std::string_view text) {
    const std::string trimmed = text::trimmed(text);
    const std::vector<std::string_view> pieces = splitOnce(trimmed, '-');
    return pieces.size() == 2 && isDottedNumber(pieces[0]) && isNumericText(pieces[1]);
}

std::optional<std::string> hyphenatedCaskBuildVersion(
    const std::optional<std::string>& version, const std::optional<std::string>& bundleShortVersion,
    const std::optional<std::string>& url, const std::optional<std::string>& installedVersion) {
    if (!version) {
        return std::nullopt;
    }
    const std::string trimmed = text::trimmed(*version);
    std::vector<std::string_view> pieces = splitOnce(trimmed, ',');
    if (pieces.size() != 2) {
        pieces = splitOnce(trimmed, '-');
        if (pieces.size() != 2) {
            return std::nullopt;
        }
    }
    const std::string base = text::trimmed(pieces[0]);
    const std::string build = text::trimmed(pieces[1]);
    if (!isDottedNumber(base) || !isNumericText(build)) {
        return std::nullopt;
    }
    std::string candidate = base + "-" + build;
    const bool shortVersionSaysSo =
        bundleShortVersion &&
        text::equalsIgnoringCase(text::trimmed(*bundleShortVersion), candidate);
    if (shortVersionSaysSo) {
        return candidate;
    }
    if (installedVersion && isHyphenatedNumericVersion(*installedVersion) && url) {
        const std::optional<std::string> decodedURL = removingPercentEncoding(*url);
        if (decodedURL && text::containsIgnoringCaseAndDiacritics(*decodedURL, candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string>
homebrewCaskLatestVersion(const std::optional<std::string>& installedVersion,
                          const HomebrewCatalogCask& cask) {
    if (auto hyphenated = hyphenatedCaskBuildVersion(cask.version, cask.bundleShortVersion,
                                                     cask.url, installedVersion)) {
        return hyphenated;
    }
    std::optional<std::string> shortVersion = normalizedCaskVersion(cask.bundleShortVersion);
    std::optional<std::string> version = normalizedCaskVersion(cask.version);
    const bool versionUsable = version && !isLatest(version);
    if (isCreativeCloud(cask) && versionUsable) {
        return version;
    }
    if (shortVersion && !isLatest(shortVersion)) {
        if (versionUsable && isDottedNumber(*shortVersion) && isDottedNumber(*version) &&
            AppVersionComparator::isNewer(*version, *shortVersion)) {
            return version;
        }
        return shortVersion;
    }
    if (versionUsable) {
        return version;
    }
    return cask.bundleShortVersion ? cask.bundleShortVersion : cask.version;
}

std::optional<std::string>
homebrewCaskLatestBuild(const std::optional<std::string>& installedVersion,
                        const HomebrewCatalogCask& cask) {
    if (isCreativeCloud(cask) || !cask.bundleVersion) {
        return std::nullopt;
    }
    const std::optional<std::string> latest = homebrewCaskLatestVersion(installedVersion, cask);
    const std::optional<std::string> shortVersion = normalizedCaskVersion(cask.bundleShortVersion);
    if (!latest || !shortVersion ||
        AppVersionComparator::compare(*latest, *shortVersion) != ComparisonResult::orderedSame) {
        return std::nullopt;
    }
    return trimmedNonBlank(cask.bundleVersion);
}

AppVersionMetadata homebrewCaskVersionMetadata(const std::optional<std::string>& installedVersion,
                                               const HomebrewCatalogCask& cask) {
    const std::optional<std::string> latest = homebrewCaskLatestVersion(installedVersion, cask);
    AppVersionMetadata fields;
    fields.marketingVersion = latest;
    fields.build = homebrewCaskLatestBuild(installedVersion, cask);
    fields.packageRevision = cask.versionBuildComponent();
    fields.releaseChannel = inferPackageReleaseChannel(latest, cask.token);
    fields.componentVersion = cask.creativeCloudDisplayVersion(latest);
    fields.rawSourceValue = cask.version;
    fields.isActionable = true;
    return AppVersionMetadata::make(std::move(fields));
}

std::optional<AppVersionDisplayPolicy>
homebrewCaskVersionDisplayPolicy(const HomebrewCatalogCask& cask) {
    if (!isCreativeCloud(cask)) {
        return std::nullopt;
    }
    using Source = AppVersionDisplayPolicy::VersionSource;
    return AppVersionDisplayPolicy{
        .installedVersionSource = Source::bundleShortVersion,
        .latestVersionSource = Source::marketingVersion,
        .buildVersionRole = AppVersionDisplayPolicy::BuildVersionRole::vendorBuild,
        .suppressOlderSameFamilyLatest = false,
        .latestVersionUsesIndependentProductAxis = true,
    };
}

std::optional<std::string>
HomebrewCatalogCask::creativeCloudDisplayVersion(const std::optional<std::string>& version) const {
    if (!isCreativeCloud(*this)) {
        return std::nullopt;
    }
    std::optional<std::string> shortVersion = normalizedCaskVersion(bundleShortVersion);
    if (shortVersion && (!version || *version != *shortVersion)) {
        return shortVersion;
    }
    return std::nullopt;
}

std::optional<std::string>
HomebrewCatalogCask::latestVersion(const std::optional<std::string>& installed) const {
    std::optional<std::string> latest = homebrewCaskLatestVersion(installed, *this);
    if (isLatest(latest)) {
        return std::nullopt;
    }
    return latest;
}

std::optional<std::string>
HomebrewCatalogCask::latestBuild(const std::optional<std::string>& installed) const {
    std::optional<std::string> build = homebrewCaskLatestBuild(installed, *this);
    if (build && build == latestVersion(installed)) {
        return std::nullopt;
    }
    return build;
}

AppVersionMetadata
HomebrewCatalogCask::versionMetadata(const std::optional<std::string>& installed) const {
    return homebrewCaskVersionMetadata(installed, *this);
}

} // namespace veltrane
