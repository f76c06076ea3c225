#include "Veltrane/Model/VersionAxis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "Veltrane/Model/ReleaseChannelClassification.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using BuildVersionRole = AppVersionDisplayPolicy::BuildVersionRole;
using VersionSource = AppVersionDisplayPolicy::VersionSource;
using UpdateStatus = AppInventoryItem::UpdateStatus;

// What a rule writes when it knows neither a version nor a build.
constexpr std::string_view unknownVersionText = "Unknown";

// Products whose version rules are their own, by bundle identifier compared after lower-casing.
constexpr std::string_view snagitBundleIdentifier = "com.techsmith.snagit";
constexpr std::string_view androidStudioBundleIdentifier = "com.google.android.studio";
constexpr std::string_view braveBrowserBundleIdentifier = "com.brave.browser";
constexpr std::string_view oneDriveBundleIdentifier = "com.microsoft.onedrive";
constexpr std::string_view adobeBundleIdentifierPrefix = "com.adobe.";
constexpr std::array<std::string_view, 4> googleChromeBundleIdentifiers = {
    "com.google.chrome",
    "com.google.chrome.beta",
    "com.google.chrome.dev",
    "com.google.chrome.canary",
};

// A leading run above this is a Chromium major written in front of a product's own version, or a
// compact "major-minor" run such as 2405.
constexpr std::int64_t largestPlainMajorRun = 99;
// A compact run packs the major and minor versions as major * 100 + minor.
constexpr std::int64_t compactMajorMinorBase = 100;
// OneDrive packs its first two components into a first build run of this many digits, as
// major * 1000 + minor.
constexpr std::size_t oneDrivePackedRunLength = 5;
constexpr std::int64_t oneDrivePackedMinorBase = 1000;
// Brave writes its own three components after the Chromium major.
constexpr std::size_t braveMinimumRunsWithMajor = 4;
// The version of a wrapped App Store application has three numeric parts, hence two dots.
constexpr std::ptrdiff_t appStoreVersionDotCount = 2;

// The patterns are compiled once; a compiled Regex is immutable and shared between threads.
struct Patterns {
    Regex stableSuffix{R"((?<=\d)\.stable_(\d+)$)"};
    Regex dottedNumericVersion{R"(^\d+(?:\.\d+)+$)"};
    Regex plainDottedNumber{R"(^[0-9]+(?:\.[0-9]+)*$)"};
    Regex versionWithOptionalQualifier{R"(^\d+(?:\.\d+)+(?:[-+_][0-9A-Za-z][0-9A-Za-z._-]*)?$)"};
};

const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

// The text read as a whole integer: ASCII digits with an optional sign, within 64 bits.
std::optional<std::int64_t> parsedInteger(std::string_view text) {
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

bool firstRunIsIntegerAbove(std::span<const std::string> runs, std::int64_t limit) {
    if (runs.empty()) {
        return false;
    }
    const auto value = parsedInteger(runs.front());
    return value && *value > limit;
}

std::string joinedRuns(std::span<const std::string> runs) {
    std::string joined;
    for (std::size_t index = 0; index < runs.size(); ++index) {
        if (index > 0) {
            joined += '.';
        }
        joined += runs[index];
    }
    return joined;
}

bool isBundle(std::string_view bundleIdentifier, std::string_view lowercasedIdentifier) {
    return text::lowercased(bundleIdentifier) == lowercasedIdentifier;
}

bool hasRole(const std::optional<AppVersionDisplayPolicy>& policy, BuildVersionRole role) {
    return policy && policy->buildVersionRole == role;
}

bool isOrderedSame(std::string_view a, std::string_view b) {
    return AppVersionComparator::compare(a, b) == ComparisonResult::orderedSame;
}

bool isNewer(std::string_view candidate, std::string_view installed) {
    return AppVersionComparator::compare(candidate, installed) ==
           ComparisonResult::orderedDescending;
}

bool startsWithVersionAndDot(std::string_view text, std::string_view version) {
    return text.size() > version.size() && text.starts_with(version) && text[version.size()] == '.';
}

// The offered version, then the offered build, each trimmed; blank ones left out.
std::vector<std::string> offeredReferences(std::optional<std::string_view> offeredVersion,
                                           std::optional<std::string_view> offeredBuild) {
    std::vector<std::string> references;
    for (const auto& offered : {offeredVersion, offeredBuild}) {
        if (auto reference = trimmedNonBlank(offered)) {
            references.push_back(std::move(*reference));
        }
    }
    return references;
}

bool isPendingUpdateStatus(UpdateStatus status) {
    return status == UpdateStatus::updateAvailable || status == UpdateStatus::downloaded ||
           status == UpdateStatus::requiresAdministrator;
}

} // namespace

std::string finalizedVersionText(std::string_view text) {
    return patterns().stableSuffix.replacingMatches(trimmedVersionBeforeComma(text), ".$1");
}

std::optional<AppVersionDisplayPolicy>
versionDisplayPolicyWithDefaults(const std::optional<AppVersionDisplayPolicy>& policy,
                                 std::string_view bundleIdentifier) {
    if (policy) {
        return policy;
    }
    if (isBundle(bundleIdentifier, snagitBundleIdentifier)) {
        return AppVersionDisplayPolicy{
            .installedVersionSource = VersionSource::marketingVersion,
            .latestVersionSource = VersionSource::marketingVersion,
            .buildVersionRole = BuildVersionRole::vendorBuild,
        };
    }
    return std::nullopt;
}

bool isSameVersionNewerBuild(std::string_view bundleIdentifier, std::string_view version,
                             std::string_view build, std::optional<std::string_view> offeredVersion,
                             std::optional<std::string_view> offeredBuild,
                             const std::optional<AppVersionDisplayPolicy>& givenPolicy) {
    const auto policy = versionDisplayPolicyWithDefaults(givenPolicy, bundleIdentifier);
    const auto installedVersion = trimmedNonBlank(version);
    const auto installedBuild = trimmedNonBlank(build);
    const auto latestVersion = trimmedNonBlank(offeredVersion);
    const auto latestBuild = trimmedNonBlank(offeredBuild);
    if (!installedVersion || !installedBuild || !latestVersion || !latestBuild) {
        return false;
    }
    if (*latestVersion != *installedVersion) {
        // Only a vendor build lets two spellings of one version ("5.1" and "5.1.0") count as the
        // same version.
        if (!hasRole(policy, BuildVersionRole::vendorBuild) ||
            !isOrderedSame(*installedVersion, *latestVersion)) {
            return false;
        }
    }
    const auto installedNumber = parsedInteger(*installedBuild);
    const auto latestNumber = parsedInteger(*latestBuild);
    if (installedNumber && latestNumber) {
        return *installedNumber < *latestNumber;
    }
    if (!(looksLikeDate(*installedBuild) && looksLikeDate(*latestBuild)) &&
        !hasRole(policy, BuildVersionRole::vendorBuild)) {
        return false;
    }
    return isNewer(*latestBuild, *installedBuild);
}

bool hasIndependentBuildAxis(std::optional<std::string_view> version,
                             std::optional<std::string_view> build,
                             std::optional<std::string_view> offeredVersion,
                             std::optional<std::string_view> offeredBuild) {
    const auto a = trimmedNonBlank(version);
    const auto b = trimmedNonBlank(build);
    const auto c = trimmedNonBlank(offeredVersion);
    const auto d = trimmedNonBlank(offeredBuild);
    if (!a || !b || !c || !d) {
        return false;
    }
    if (*a == *c || *b == *d) {
        return false;
    }
    if (versionPrefixBeforeQualifier(*a) == *c || versionPrefixBeforeQualifier(*b) == *d) {
        return false;
    }
    if (startsWithVersionAndDot(*c, *a)) {
        return false;
    }
    // A build written as the version followed by the other side's build is one axis, not two.
    const auto runsOf = [](std::string_view text) { return normalizedNumberRuns(text); };
    const auto concatenated = [&](std::string_view first, std::string_view second) {
        auto runs = runsOf(first);
        auto rest = runsOf(second);
        runs.insert(runs.end(), rest.begin(), rest.end());
        return runs;
    };
    if (startsWithVersionAndDot(*b, *a) && runsOf(*b) == concatenated(*a, *d)) {
        return false;
    }
    if (startsWithVersionAndDot(*a, *b) && runsOf(*a) == concatenated(*b, *c)) {
        return false;
    }
    return !startsWithVersionAndDot(*d, *b);
}

std::optional<std::string>
commitQualifiedVersionText(std::optional<std::string_view> version,
                           std::optional<std::string_view> build,
                           const std::optional<AppVersionDisplayPolicy>& policy) {
    if (!hasRole(policy, BuildVersionRole::commitQualifiedFullVersion)) {
        return std::nullopt;
    }
    const auto trimmedVersion = trimmedNonBlank(version);
    const auto trimmedBuild = trimmedNonBlank(build);
    if (!trimmedVersion || !trimmedBuild) {
        return std::nullopt;
    }
    return finalizedVersionText(*trimmedVersion + " (" + *trimmedBuild + ")");
}

std::optional<std::string> braveAxisVersion(std::string_view text,
                                            std::string_view bundleIdentifier,
                                            std::span<const std::string> referenceRuns) {
    if (!isBundle(bundleIdentifier, braveBrowserBundleIdentifier)) {
        return std::nullopt;
    }
    auto runs = normalizedNumberRuns(text);
    if (runs.size() < braveMinimumRunsWithMajor ||
        !firstRunIsIntegerAbove(runs, largestPlainMajorRun)) {
        return std::nullopt;
    }
    const std::size_t runsWithMajor = runs.size();
    runs.erase(runs.begin());
    // The offer keeps a fourth "0" run that the installed version lost with its major.
    if (referenceRuns.size() == runsWithMajor && referenceRuns.back() == "0") {
        runs.emplace_back("0");
    }
    return joinedRuns(runs);
}

std::optional<std::string> oneDriveVersionFromBuild(std::string_view build) {
    const auto runs = versionNumberRuns(build);
    if (runs.size() <= 2 || runs.front().size() != oneDrivePackedRunLength) {
        return std::nullopt;
    }
    const auto packed = parsedInteger(runs.front());
    if (!packed) {
        return std::nullopt;
    }
    std::string version = std::to_string(*packed / oneDrivePackedMinorBase) + "." +
                          std::to_string(*packed % oneDrivePackedMinorBase);
    for (std::size_t index = 1; index < runs.size(); ++index) {
        version += '.';
        version += runs[index];
    }
    return version;
}

std::optional<std::string> buildExtendedVersion(std::string_view version, std::string_view build,
                                                std::span<const std::string> referenceRuns) {
    const std::string trimmedVersion = text::trimmed(version);
    if (trimmedVersion.empty() || !patterns().dottedNumericVersion.matches(trimmedVersion)) {
        return std::nullopt;
    }
    const auto buildRuns = normalizedNumberRuns(build);
    if (versionNumberRuns(build).size() != 1 || buildRuns.size() != 1) {
        return std::nullopt;
    }
    const auto versionRuns = normalizedNumberRuns(trimmedVersion);
    if (firstRunIsYear(versionRuns) || versionRuns.size() < 2 ||
        referenceRuns.size() != versionRuns.size() + 1 ||
        !std::equal(versionRuns.begin(), versionRuns.end(), referenceRuns.begin())) {
        return std::nullopt;
    }
    return trimmedVersion + "." + buildRuns.front();
}

bool isGoogleChromeBundle(std::string_view bundleIdentifier) {
    const std::string lowercased = text::lowercased(bundleIdentifier);
    return std::find(googleChromeBundleIdentifiers.begin(), googleChromeBundleIdentifiers.end(),
                     lowercased) != googleChromeBundleIdentifiers.end();
}

std::optional<std::string> chromeExtendedVersion(std::string_view shorterText,
                                                 std::string_view bundleIdentifier,
                                                 std::string_view longerText) {
    const auto longerRuns = normalizedNumberRuns(longerText);
    return chromeExtendedVersionFromRuns(shorterText, bundleIdentifier, longerRuns);
}

std::optional<std::string> chromeExtendedVersionFromRuns(std::string_view shorterText,
                                                         std::string_view bundleIdentifier,
                                                         std::span<const std::string> longerRuns) {
    if (!isGoogleChromeBundle(bundleIdentifier)) {
        return std::nullopt;
    }
    const auto shorterRuns = normalizedNumberRuns(shorterText);
    if (shorterRuns.size() < 2 || shorterRuns.size() >= longerRuns.size()) {
        return std::nullopt;
    }
    const std::size_t leading = longerRuns.size() - shorterRuns.size();
    if (!std::equal(shorterRuns.begin(), shorterRuns.end() - 1, longerRuns.begin() + leading)) {
        return std::nullopt;
    }
    std::vector<std::string> runs(longerRuns.begin(), longerRuns.begin() + leading);
    runs.insert(runs.end(), shorterRuns.begin(), shorterRuns.end());
    return joinedRuns(runs);
}

bool isDateBuildBesideVersion(std::string_view version, std::string_view build,
                              std::string_view referenceText,
                              const std::optional<AppVersionDisplayPolicy>& policy) {
    const std::string trimmedVersion = text::trimmed(version);
    if (trimmedVersion.empty()) {
        return false;
    }
    if (!policy || policy->installedVersionSource != VersionSource::marketingVersion) {
        if (!patterns().versionWithOptionalQualifier.matches(trimmedVersion) ||
            !looksLikeDate(build)) {
            return false;
        }
    } else if (policy->buildVersionRole != BuildVersionRole::dateBuild && !looksLikeDate(build)) {
        return false;
    }
    return isOrderedSame(referenceText, build) || differsOnlyInLastRun(build, referenceText);
}

std::optional<std::string> withoutLeadingMajorRun(std::string_view text,
                                                  std::span<const std::string> referenceRuns) {
    const auto runs = normalizedNumberRuns(text);
    if (runs.size() != referenceRuns.size() + 1 ||
        !firstRunIsIntegerAbove(runs, largestPlainMajorRun)) {
        return std::nullopt;
    }
    std::string candidate = joinedRuns(std::span(runs).subspan(1));
    if (!differsOnlyInLastRun(candidate, joinedRuns(referenceRuns))) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<std::string> splitCompactMajorMinor(std::string_view text,
                                                  std::span<const std::string> referenceRuns) {
    const auto runs = normalizedNumberRuns(text);
    if (runs.size() != 2 || referenceRuns.size() <= 2) {
        return std::nullopt;
    }
    const auto compact = parsedInteger(runs.front());
    if (!compact || *compact <= largestPlainMajorRun) {
        return std::nullopt;
    }
    std::string candidate = std::to_string(*compact / compactMajorMinorBase) + "." +
                            std::to_string(*compact % compactMajorMinorBase) + "." + runs[1];
    if (!differsOnlyInLastRun(candidate, joinedRuns(referenceRuns))) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<std::string> qualifierStrippedVersion(std::string_view text,
                                                    std::string_view referenceText,
                                                    std::span<const std::string> referenceRuns) {
    auto prefix = versionPrefixBeforeQualifier(text);
    if (!prefix || normalizedNumberRuns(*prefix).size() != referenceRuns.size() ||
        !differsOnlyInLastRun(*prefix, joinedRuns(referenceRuns))) {
        return std::nullopt;
    }
    if (isOrderedSame(*prefix, referenceText)) {
        return std::string(referenceText);
    }
    return prefix;
}

std::optional<std::string> truncatedToReferenceRuns(std::string_view text,
                                                    std::span<const std::string> referenceRuns) {
    const auto runs = normalizedNumberRuns(text);
    if (referenceRuns.size() <= 2 || referenceRuns.size() >= runs.size() ||
        !patterns().dottedNumericVersion.matches(text)) {
        return std::nullopt;
    }
    return joinedRuns(std::span(runs).first(referenceRuns.size()));
}

std::string comparableInstalledVersionText(
    std::string_view bundleIdentifier, std::string_view version, std::string_view build,
    std::optional<std::string_view> offeredVersion, std::optional<std::string_view> offeredBuild,
    const std::optional<AppVersionDisplayPolicy>& givenPolicy) {
    const auto policy = versionDisplayPolicyWithDefaults(givenPolicy, bundleIdentifier);
    const std::string trimmedVersion = text::trimmed(version);
    const std::string trimmedBuild = text::trimmed(build);
    const std::string base = !trimmedVersion.empty() ? trimmedVersion
                             : !trimmedBuild.empty() ? trimmedBuild
                                                     : std::string(unknownVersionText);
    if (base == unknownVersionText) {
        return base;
    }
    const auto latestVersion = trimmedNonBlank(offeredVersion);
    const auto latestBuild = trimmedNonBlank(offeredBuild);

    // An installed Android Studio carrying the offer's build is that release.
    if (isBundle(bundleIdentifier, androidStudioBundleIdentifier) && !trimmedBuild.empty() &&
        latestBuild && text::lowercased(trimmedBuild) == text::lowercased(*latestBuild) &&
        latestVersion) {
        return finalizedVersionText(*latestVersion);
    }

    const auto references = offeredReferences(offeredVersion, offeredBuild);
    if (isBundle(bundleIdentifier, braveBrowserBundleIdentifier)) {
        for (const auto& reference : references) {
            if (auto aligned =
                    braveAxisVersion(version, bundleIdentifier, normalizedNumberRuns(reference))) {
                return finalizedVersionText(*aligned);
            }
        }
    }

    if (isSameVersionNewerBuild(bundleIdentifier, version, build, offeredVersion, offeredBuild,
                                policy)) {
        if (text::lowercased(bundleIdentifier).starts_with(adobeBundleIdentifierPrefix) &&
            hasRole(policy, BuildVersionRole::vendorBuild)) {
            return finalizedVersionText(trimmedBuild);
        }
        if (trimmedVersion == trimmedBuild) {
            return finalizedVersionText(trimmedVersion);
        }
        return finalizedVersionText(trimmedVersion + " (" + trimmedBuild + ")");
    }

    // A pre-release version text is never cut down by the alignment rules below.
    const auto channel =
        inferReleaseChannel(base, std::nullopt, std::nullopt, AppReleaseChannel::stable);
    if (channel == AppReleaseChannel::beta || channel == AppReleaseChannel::releaseCandidate) {
        return finalizedVersionText(base);
    }
    if (auto qualified = commitQualifiedVersionText(version, build, policy)) {
        return *qualified;
    }
    if (policy && policy->installedVersionSource == VersionSource::marketingVersion &&
        !trimmedVersion.empty()) {
        return finalizedVersionText(trimmedVersion);
    }

    for (const auto& reference : references) {
        const auto referenceRuns = normalizedNumberRuns(reference);
        if (referenceRuns.size() < 2) {
            continue;
        }
        if (auto aligned = braveAxisVersion(version, bundleIdentifier, referenceRuns)) {
            return finalizedVersionText(*aligned);
        }
        if (isBundle(bundleIdentifier, oneDriveBundleIdentifier)) {
            const auto fromBuild = oneDriveVersionFromBuild(trimmedBuild);
            if (fromBuild && isOrderedSame(*fromBuild, reference)) {
                return finalizedVersionText(reference);
            }
        }
        if (auto extended = buildExtendedVersion(version, build, referenceRuns)) {
            return finalizedVersionText(*extended);
        }
        if (!trimmedBuild.empty()) {
            // Chrome's build is never its version: when the offer extends the installed
            // version, the longer version wins below.
            const bool chromeVersionExtends =
                isGoogleChromeBundle(bundleIdentifier) && !trimmedVersion.empty() &&
                chromeExtendedVersion(reference, bundleIdentifier, trimmedVersion).has_value();
            if (!chromeVersionExtends) {
                const bool dateBuild =
                    isDateBuildBesideVersion(version, trimmedBuild, reference, policy);
                if (isOrderedSame(reference, trimmedBuild) && !dateBuild) {
                    return finalizedVersionText(trimmedBuild);
                }
                if (normalizedNumberRuns(trimmedBuild).size() == referenceRuns.size() &&
                    differsOnlyInLastRun(trimmedBuild, reference) && !dateBuild) {
                    return finalizedVersionText(trimmedBuild);
                }
            }
        }
        const std::string longestKnown = !trimmedVersion.empty() ? trimmedVersion
                                         : !trimmedBuild.empty() ? trimmedBuild
                                                                 : std::string(version);
        if (auto extended =
                chromeExtendedVersionFromRuns(longestKnown, bundleIdentifier, referenceRuns)) {
            return finalizedVersionText(*extended);
        }
        if (auto withoutMajor = withoutLeadingMajorRun(version, referenceRuns)) {
            return finalizedVersionText(*withoutMajor);
        }
        if (auto split = splitCompactMajorMinor(build, referenceRuns)) {
            return finalizedVersionText(*split);
        }
        if (auto stripped = qualifierStrippedVersion(version, reference, referenceRuns)) {
            return finalizedVersionText(*stripped);
        }
        if (trimmedVersion.empty()) {
            if (auto stripped = qualifierStrippedVersion(build, reference, referenceRuns)) {
                return finalizedVersionText(*stripped);
            }
        }
        if (auto truncated = truncatedToReferenceRuns(version, referenceRuns)) {
            return finalizedVersionText(*truncated);
        }
    }
    return finalizedVersionText(base);
}

std::optional<std::string>
offeredVersionDisplayText(std::optional<std::string_view> offeredVersion,
                          std::optional<std::string_view> offeredBuild,
                          std::string_view comparableInstalledText, UpdateStatus updateStatus,
                          const std::optional<AppVersionDisplayPolicy>& policy) {
    auto latestVersion = trimmedNonBlank(offeredVersion);
    auto latestBuild = trimmedNonBlank(offeredBuild);
    if (policy && policy->latestVersionSource == VersionSource::marketingVersion && latestVersion) {
        return latestVersion;
    }
    if (!isPendingUpdateStatus(updateStatus)) {
        return latestVersion ? latestVersion : latestBuild;
    }
    if (!latestVersion) {
        return latestBuild;
    }
    if (!latestBuild) {
        return latestVersion;
    }
    const auto versionRuns = normalizedNumberRuns(*latestVersion);
    const auto buildRuns = normalizedNumberRuns(*latestBuild);
    const bool buildExtendsVersion =
        !versionRuns.empty() && versionRuns.size() < buildRuns.size() &&
        std::equal(versionRuns.begin(), versionRuns.end(), buildRuns.begin());
    if (buildExtendsVersion && !isNewer(*latestVersion, comparableInstalledText) &&
        isNewer(*latestBuild, comparableInstalledText)) {
        // Only the build shows that the pending update is newer.
        return latestBuild;
    }
    return latestVersion;
}

std::string normalizedBrowserVersion(std::string_view bundleIdentifier, std::string_view version,
                                     std::string_view build,
                                     std::optional<std::string_view> offeredVersion,
                                     std::optional<std::string_view> offeredBuild) {
    const std::string trimmedVersion = text::trimmed(version);
    const std::string installed = !trimmedVersion.empty() ? trimmedVersion : text::trimmed(build);
    if (isBundle(bundleIdentifier, braveBrowserBundleIdentifier) && offeredVersion) {
        const auto installedComponents = numericVersionComponents(version);
        const auto offeredComponents = numericVersionComponents(*offeredVersion);
        if (installedComponents && offeredComponents) {
            if (isOrderedSame(*installedComponents, *offeredComponents)) {
                return std::string(*offeredVersion);
            }
            if (normalizedNumberRuns(*offeredVersion).size() == braveMinimumRunsWithMajor &&
                normalizedNumberRuns(version).size() == braveMinimumRunsWithMajor) {
                return installed;
            }
        }
    }
    for (const auto& reference : offeredReferences(offeredVersion, offeredBuild)) {
        if (auto aligned =
                braveAxisVersion(version, bundleIdentifier, normalizedNumberRuns(reference))) {
            return *aligned;
        }
    }
    return installed;
}

std::optional<std::int64_t> integerValueOfRun(std::string_view text) {
    return parsedInteger(text);
}

std::optional<ComparisonResult> appStoreBuildSuffixOrder(std::string_view version,
                                                         std::string_view build,
                                                         std::string_view offeredVersion) {
    const std::string installedVersion = text::trimmed(version);
    const std::string installedBuild = text::trimmed(build);
    const std::string offered = text::trimmed(offeredVersion);
    const Regex& plainDottedNumber = patterns().plainDottedNumber;
    if (!plainDottedNumber.matches(installedVersion) ||
        !plainDottedNumber.matches(installedBuild) || !plainDottedNumber.matches(offered)) {
        return std::nullopt;
    }
    // The shape leaves no empty parts, so the dots count the parts.
    if (std::count(installedVersion.begin(), installedVersion.end(), '.') !=
        appStoreVersionDotCount) {
        return std::nullopt;
    }
    if (!startsWithVersionAndDot(offered, installedVersion)) {
        return std::nullopt;
    }
    const std::string_view offeredSuffix =
        std::string_view(offered).substr(installedVersion.size() + 1);
    std::string_view installedSuffix = installedBuild;
    if (startsWithVersionAndDot(installedBuild, installedVersion)) {
        installedSuffix.remove_prefix(installedVersion.size() + 1);
    }
    if (offeredSuffix.find('.') != std::string_view::npos ||
        installedSuffix.find('.') != std::string_view::npos) {
        return std::nullopt;
    }
    return AppVersionComparator::compareVersionAndBuildParts(offeredSuffix, installedSuffix)
        .value_or(AppVersionComparator::compareNumericComponents(offeredSuffix, installedSuffix));
}

std::optional<std::string> offeredBuildText(const AppVersionMetadata& offered,
                                            const AppInventoryItem& item) {
    if (offered.marketingVersion != item.latestVersion) {
        return std::nullopt;
    }
    if (offered.build) {
        return offered.build;
    }
    if (item.updateChannel == AppInventoryItem::UpdateChannel::homebrewCask) {
        return offered.packageRevision;
    }
    return std::nullopt;
}

} // namespace veltrane
