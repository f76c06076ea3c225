#include "Veltrane/Catalog/AppcastCatalogResolver.h"

#include <cctype>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Model/AppReleaseChannel.h"
#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Sources/SparkleAppcastParser.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// The only channel these resolvers offer; any other named channel is a pre-release track.
constexpr std::string_view acceptedAppcastChannel = "stable";

enum class FeedKind { appcast, propertyList };

std::string versionLabel(const SparkleAppcastItem& item) {
    return appcastItemDisplayVersion(item).value_or("Unknown");
}

bool hasUnexpandedPlaceholder(std::string_view text) {
    return text.find("$(") != std::string_view::npos || text.find("${") != std::string_view::npos;
}

bool isOfferable(const SparkleAppcastItem& item, const std::string& systemVersion,
                 VeltraneArchitecture architecture) {
    const std::string downloadText = item.downloadURL ? item.downloadURL->absoluteString() : "";
    if (hasUnexpandedPlaceholder(item.version) || hasUnexpandedPlaceholder(item.shortVersion) ||
        hasUnexpandedPlaceholder(downloadText)) {
        return false;
    }
    if (item.isInformationalUpdate) {
        return false;
    }
    const auto trimmedValue = [](const std::optional<std::string>& value) {
        return value ? text::trimmed(*value) : std::string();
    };
    const std::string maximum = trimmedValue(item.maximumSystemVersion);
    if (!maximum.empty() &&
        AppVersionComparator::compare(systemVersion, text::lowercased(maximum)) ==
            ComparisonResult::orderedDescending) {
        return false;
    }
    // Items that update only from certain installed versions cannot be judged without one.
    if (!trimmedValue(item.minimumUpdateVersion).empty()) {
        return false;
    }
    const std::string channel = trimmedValue(item.channel);
    if (!channel.empty() && text::lowercased(channel) != acceptedAppcastChannel) {
        return false;
    }
    const std::string label = versionLabel(item);
    if (isPrerelease(
            inferReleaseChannel(label, std::nullopt, std::nullopt, AppReleaseChannel::stable))) {
        return false;
    }
    const std::string minimum = trimmedValue(item.minimumSystemVersion);
    if (!minimum.empty() &&
        AppVersionComparator::compare(systemVersion, text::lowercased(minimum)) ==
            ComparisonResult::orderedAscending) {
        return false;
    }
    const std::string_view hostName = toRawValue(architecture);
    if (!sparkleHardwareRequirementsAllow(item.hardwareRequirements, hostName)) {
        return false;
    }
    const std::string system = text::lowercased(trimmedValue(item.enclosureOperatingSystem));
    if (!system.empty() && system != "macos") {
        return false;
    }
    if (item.hasConflictingArchitectureEvidence) {
        return false;
    }
    if (!sparkleHardwareRequirementsAllow(item.enclosureHardwareRequirements, hostName)) {
        return false;
    }
    return item.artifactArchitecture == UpdateArtifactArchitecture::unspecified ||
           runsNatively(item.artifactArchitecture, parseVeltraneArchitecture(hostName));
}

std::optional<ResolvedCatalogMetadata>
resolveFeed(const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
            const CatalogMetadataFetch& fetch, std::stop_token stop,
            const OperatingSystemVersion& system, FeedKind kind) {
    if (!source.url) {
        return std::nullopt;
    }
    if (!isSecureWebURL(*source.url)) {
        throw CatalogProviderError::commandFailed(
            kind == FeedKind::appcast ? "Sparkle appcast metadata must use HTTPS."
                                      : "Software update property-list metadata must use HTTPS.");
    }
    const Data body = fetch(*source.url, stop);
    SparkleAppcastFeed feed = SparkleAppcastParser().parse(body, source.url);
    if (kind == FeedKind::propertyList &&
        feed.format != ApplicationUpdateFeedFormat::softwareUpdatePropertyList) {
        return std::nullopt;
    }

    const std::string systemVersion = system.text();
    std::vector<SparkleAppcastItem> kept;
    for (SparkleAppcastItem& item : feed.items) {
        if (isOfferable(item, systemVersion, architecture)) {
            kept.push_back(std::move(item));
        }
    }
    std::optional<SparkleAppcastItem> chosen = newestAppcastItem(kept);
    if (!chosen) {
        return std::nullopt;
    }

    ResolvedCatalogMetadata metadata;
    metadata.latestVersion = appcastItemDisplayVersion(*chosen);
    if (!chosen->version.empty()) {
        metadata.latestBuild = chosen->version;
    }
    if (kind == FeedKind::propertyList || !source.isMetadataOnlyInference) {
        metadata.downloadURL = chosen->downloadURL;
        metadata.expectedSHA256 = chosen->expectedSHA256;
    }
    metadata.releaseNotesURL = chosen->releaseNotesURL;
    metadata.releaseNotesSummary = ReleaseNotesMarkdown::plainText(chosen->releaseNotesSummary);
    return metadata;
}

bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

} // namespace

OperatingSystemVersion catalogResolverSystemVersion() {
    return LinuxHostFacts().operatingSystemVersion();
}

std::optional<ResolvedCatalogMetadata>
resolveSparkleAppcast(const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
                      const CatalogMetadataFetch& fetch, std::stop_token stop,
                      const OperatingSystemVersion& system) {
    return resolveFeed(source, architecture, fetch, std::move(stop), system, FeedKind::appcast);
}

std::optional<ResolvedCatalogMetadata> resolveSoftwareUpdatePropertyList(
    const CuratedCatalogUpdateSource& source, VeltraneArchitecture architecture,
    const CatalogMetadataFetch& fetch, std::stop_token stop, const OperatingSystemVersion& system) {
    return resolveFeed(source, architecture, fetch, std::move(stop), system,
                       FeedKind::propertyList);
}

std::optional<std::string> appcastItemDisplayVersion(const SparkleAppcastItem& item) {
    if (!item.shortVersion.empty()) {
        return item.shortVersion;
    }
    if (!item.version.empty()) {
        return item.version;
    }
    return std::nullopt;
}

std::optional<SparkleAppcastItem> newestAppcastItem(const std::vector<SparkleAppcastItem>& items) {
    if (items.empty()) {
        return std::nullopt;
    }
    const SparkleAppcastItem* best = &items.front();
    for (std::size_t index = 1; index < items.size(); ++index) {
        const SparkleAppcastItem& candidate = items[index];
        ComparisonResult order = ComparisonResult::orderedSame;
        if (!candidate.version.empty() && !best->version.empty()) {
            order =
                AppVersionComparator::compareVersionAndBuildParts(candidate.version, best->version)
                    .value_or(AppVersionComparator::compareNumericComponents(candidate.version,
                                                                             best->version));
        }
        if (order == ComparisonResult::orderedSame) {
            order = AppVersionComparator::compare(versionLabel(candidate), versionLabel(*best));
        }
        if (order == ComparisonResult::orderedDescending) {
            best = &candidate;
        }
    }
    return *best;
}

std::optional<SparkleAppcastItem>
newestAppcastItemWithVersionPrefix(const std::vector<SparkleAppcastItem>& items,
                                   const std::optional<std::string>& prefix) {
    if (!prefix) {
        if (items.empty()) {
            return std::nullopt;
        }
        return items.front();
    }
    const auto versionKey = [](const SparkleAppcastItem& item) -> const std::string& {
        return item.shortVersion.empty() ? item.version : item.shortVersion;
    };
    const SparkleAppcastItem* best = nullptr;
    for (const SparkleAppcastItem& item : items) {
        const std::string& key = versionKey(item);
        if (key.empty() || !key.starts_with(*prefix)) {
            continue;
        }
        if (best == nullptr || AppVersionComparator::compare(versionKey(*best), key) ==
                                   ComparisonResult::orderedAscending) {
            best = &item;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

bool sparkleHardwareRequirementsAllow(const std::optional<std::string>& requirements,
                                      std::string_view hostArchitectureName) {
    if (!requirements) {
        return true;
    }
    const std::string lowered = text::lowercased(text::trimmed(*requirements));
    const VeltraneArchitecture host = parseVeltraneArchitecture(hostArchitectureName);
    bool sawToken = false;
    std::size_t position = 0;
    while (position < lowered.size()) {
        if (!isWordCharacter(lowered[position])) {
            ++position;
            continue;
        }
        std::size_t end = position;
        while (end < lowered.size() && isWordCharacter(lowered[end])) {
            ++end;
        }
        const std::string_view token(lowered.data() + position, end - position);
        sawToken = true;
        const bool counts = host == VeltraneArchitecture::unknown
                                ? token == hostArchitectureName
                                : parseVeltraneArchitecture(token) == host;
        if (counts) {
            return true;
        }
        position = end;
    }
    return !sawToken;
}

} // namespace veltrane
