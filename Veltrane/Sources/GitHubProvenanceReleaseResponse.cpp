#include "Veltrane/Sources/GitHubProvenanceReleaseResponse.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::size_t releaseNotesExcerptCharacters = 1200;

AppReleaseChannel stableUnlessTextSaysOtherwise(std::optional<std::string_view> text) {
    return inferReleaseChannel(text, std::nullopt, std::nullopt, AppReleaseChannel::stable);
}

std::optional<int> asciiNumber(std::string_view digits) {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

bool isExistingDate(std::string_view year, std::string_view month, std::string_view day) {
    const auto y = asciiNumber(year);
    const auto m = asciiNumber(month);
    const auto d = asciiNumber(day);
    if (!y || !m || !d || *m < 1 || *d < 1) {
        return false;
    }
    const std::chrono::year_month_day date{std::chrono::year(*y),
                                           std::chrono::month(static_cast<unsigned>(*m)),
                                           std::chrono::day(static_cast<unsigned>(*d))};
    return date.ok();
}

AppVersionMetadata buildMetadata(std::string_view version, std::string_view build,
                                 std::string_view text, bool isPrerelease) {
    AppVersionMetadata fields;
    fields.marketingVersion = std::string(version);
    fields.build = std::string(build);
    fields.releaseChannel =
        isPrerelease ? AppReleaseChannel::beta : stableUnlessTextSaysOtherwise(text);
    fields.rawSourceValue = std::string(text);
    fields.isActionable = true;
    return AppVersionMetadata::make(std::move(fields));
}

// Alphanumerics in the Unicode sense: letters, marks and numbers of every script.
bool isAlphanumeric(UChar32 c) {
    return c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::string_view trimmingNonAlphanumerics(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (isAlphanumeric(c)) {
            break;
        }
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (isAlphanumeric(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string_view droppingOneLeadingV(std::string_view text) {
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) {
        text.remove_prefix(1);
    }
    return text;
}

bool startsWithASCIIDigit(std::string_view text) {
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

std::string withoutBuildSuffix(std::string_view text) {
    static const Regex buildSuffix("(?i)-build-\\d+$");
    return buildSuffix.replacingMatches(text, "");
}

bool isWellFormedVersion(std::string_view version) {
    static const Regex plainNumeric("^\\d+(?:\\.\\d+)*$");
    return SemanticAppVersion::parse(version).has_value() || plainNumeric.matches(version);
}

// What the release order reads of one release, computed once per release.
struct ReleaseOrderKey {
    AppVersionMetadata metadata;
    const std::string* tag;

    [[nodiscard]] std::string_view version() const {
        return metadata.marketingVersion ? std::string_view(*metadata.marketingVersion)
                                         : std::string_view(*tag);
    }
    [[nodiscard]] bool isPrereleaseChannel() const {
        return metadata.releaseChannel == AppReleaseChannel::beta ||
               metadata.releaseChannel == AppReleaseChannel::releaseCandidate;
    }
};

ReleaseOrderKey orderKey(const GitHubProvenanceReleaseResponse& release) {
    return {gitHubReleaseVersionMetadata(release.tagName, release.name, release.prerelease),
            &release.tagName};
}

bool precedes(const ReleaseOrderKey& a, const ReleaseOrderKey& b) {
    const ComparisonResult versions = AppVersionComparator::compare(a.version(), b.version());
    if (versions != ComparisonResult::orderedSame) {
        return versions == ComparisonResult::orderedDescending;
    }
    if (a.metadata.build && b.metadata.build) {
        const ComparisonResult builds =
            AppVersionComparator::compareVersionAndBuildParts(*a.metadata.build, *b.metadata.build)
                .value_or(AppVersionComparator::compareNumericComponents(*a.metadata.build,
                                                                         *b.metadata.build));
        if (builds != ComparisonResult::orderedSame) {
            return builds == ComparisonResult::orderedDescending;
        }
    }
    if (a.isPrereleaseChannel() != b.isPrereleaseChannel()) {
        return !a.isPrereleaseChannel();
    }
    return *a.tag < *b.tag;
}

} // namespace

GitHubProvenanceReleaseResponse decodeJSON(const JSONReader& reader,
                                           std::type_identity<GitHubProvenanceReleaseResponse>) {
    if (!reader.json().is_object()) {
        throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, reader.codingPath(),
                                "expected a release object");
    }
    return {
        .tagName = reader.lenientField<std::string>("tag_name").value_or(""),
        .name = reader.lenientField<std::string>("name"),
        .htmlURL = reader.lenientField<URL>("html_url"),
        .body = reader.lenientField<std::string>("body"),
        .draft = reader.lenientField<bool>("draft").value_or(false),
        .prerelease = reader.lenientField<bool>("prerelease").value_or(false),
        .assets = reader.lenientField<std::vector<GitHubReleaseDownloadAsset>>("assets").value_or(
            std::vector<GitHubReleaseDownloadAsset>{}),
    };
}

std::optional<GitHubProvenanceReleaseResponse>
selectGitHubRelease(std::string_view body, bool includesPrereleases,
                    const std::optional<std::string>& repository,
                    VeltraneArchitecture architecture) {
    const JSON document = parseJSON(body);
    std::vector<GitHubProvenanceReleaseResponse> releases;
    if (includesPrereleases) {
        releases = decodeFromJSON<std::vector<GitHubProvenanceReleaseResponse>>(document);
    } else {
        releases.push_back(decodeFromJSON<GitHubProvenanceReleaseResponse>(document));
    }
    std::erase_if(releases, [&](const GitHubProvenanceReleaseResponse& release) {
        if (release.draft) {
            return true;
        }
        return !includesPrereleases &&
               (release.prerelease ||
                stableUnlessTextSaysOtherwise(release.tagName) != AppReleaseChannel::stable);
    });
    if (repository) {
        std::vector<GitHubProvenanceReleaseResponse> usable;
        for (const GitHubProvenanceReleaseResponse& release : releases) {
            if (!rankedGitHubReleaseAssets(release.assets, architecture, repository).empty()) {
                usable.push_back(release);
            }
        }
        if (!usable.empty()) {
            releases = std::move(usable);
        }
    }
    if (releases.empty()) {
        return std::nullopt;
    }
    std::vector<std::pair<ReleaseOrderKey, std::size_t>> keys;
    keys.reserve(releases.size());
    for (std::size_t index = 0; index < releases.size(); ++index) {
        keys.emplace_back(orderKey(releases[index]), index);
    }
    std::ranges::stable_sort(
        keys, [](const auto& a, const auto& b) { return precedes(a.first, b.first); });
    return std::move(releases[keys.front().second]);
}

bool gitHubReleasePrecedes(const GitHubProvenanceReleaseResponse& a,
                           const GitHubProvenanceReleaseResponse& b) {
    return precedes(orderKey(a), orderKey(b));
}

std::optional<AppVersionMetadata> gitHubDatedBuildVersionMetadata(std::string_view text,
                                                                  bool isPrerelease) {
    static const Regex datedBuild(
        "(?i)^(?:(?:development|nightly|experimental)-)?v?(\\d+(?:\\.\\d+)+)"
        "-(\\d{4})-(\\d{2})-(\\d{2})-(\\d+)(?:-r\\d+\\.\\d+)?$");
    static const Regex numberedBuild("(?i)^v?(\\d+(?:\\.\\d+)+)-build-(\\d+)$");
    if (const auto match = datedBuild.firstMatch(text)) {
        if (isExistingDate(match->group(text, 2), match->group(text, 3), match->group(text, 4))) {
            return buildMetadata(match->group(text, 1), match->group(text, 5), text, isPrerelease);
        }
    }
    if (const auto match = numberedBuild.firstMatch(text)) {
        return buildMetadata(match->group(text, 1), match->group(text, 2), text, isPrerelease);
    }
    return std::nullopt;
}

std::optional<std::string> gitHubReleaseVersionText(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string trimmed = text::trimmed(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    if (auto dated = gitHubDatedBuildVersionMetadata(trimmed, false)) {
        return std::move(dated->marketingVersion);
    }
    static const Regex versionText("(?i)(?:^|[^0-9])v?(\\d+(?:\\.\\d+)+(?:[-+][0-9A-Za-z.-]+)?)");
    if (const auto match = versionText.firstMatch(trimmed)) {
        const std::string_view found =
            droppingOneLeadingV(trimmingNonAlphanumerics(match->group(trimmed, 0)));
        if (startsWithASCIIDigit(found)) {
            return withoutBuildSuffix(found);
        }
    }
    std::string_view rest = trimmed;
    if (rest.size() >= 2 && (rest[0] == 'v' || rest[0] == 'V') && rest[1] >= '0' &&
        rest[1] <= '9') {
        rest.remove_prefix(1);
    }
    return withoutBuildSuffix(rest);
}

std::optional<std::string> gitHubReleaseTagVersion(const std::optional<std::string>& tag) {
    std::optional<std::string> version = gitHubReleaseVersionText(tag);
    if (!version || !startsWithASCIIDigit(*version)) {
        return std::nullopt;
    }
    return version;
}

AppVersionMetadata gitHubReleaseVersionMetadata(const std::optional<std::string>& primary,
                                                const std::optional<std::string>& secondary,
                                                bool isPrerelease) {
    for (const std::optional<std::string>* candidate : {&primary, &secondary}) {
        if (!*candidate) {
            continue;
        }
        std::optional<AppVersionMetadata> metadata =
            gitHubDatedBuildVersionMetadata(**candidate, isPrerelease);
        if (!metadata) {
            continue;
        }
        if (primary && **candidate == *primary) {
            return std::move(*metadata);
        }
        const std::optional<std::string> tagVersion = gitHubReleaseVersionText(primary);
        if (!tagVersion || !isWellFormedVersion(*tagVersion) ||
            AppVersionComparator::compare(*tagVersion, metadata->marketingVersion.value_or("")) ==
                ComparisonResult::orderedSame) {
            return std::move(*metadata);
        }
    }
    std::optional<std::string> version = gitHubReleaseVersionText(primary);
    if (!version) {
        version = gitHubReleaseVersionText(secondary);
    }
    AppVersionMetadata fields;
    fields.marketingVersion = version;
    if (isPrerelease) {
        fields.releaseChannel = AppReleaseChannel::beta;
    } else {
        fields.releaseChannel = stableUnlessTextSaysOtherwise(primary ? primary : version);
    }
    fields.rawSourceValue = primary ? primary : secondary;
    fields.isActionable = true;
    return AppVersionMetadata::make(std::move(fields));
}

std::optional<std::string> gitHubReleaseNotesExcerpt(const std::optional<std::string>& body) {
    if (!body) {
        return std::nullopt;
    }
    const std::string trimmed = text::trimmed(*body);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return text::truncatedToGraphemes(trimmed, releaseNotesExcerptCharacters);
}

} // namespace veltrane
