#include "Veltrane/Catalog/VendorReleaseRules.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Veltrane/Catalog/CatalogVersionClaims.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Vendors/AdGuard/AdGuardRules.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioRules.h"
#include "Veltrane/Vendors/Cascadeur/CascadeurRules.h"
#include "Veltrane/Vendors/Microsoft/MicrosoftRules.h"

namespace veltrane {

namespace {

using Status = AppInventoryItem::UpdateStatus;
using Channel = AppInventoryItem::UpdateChannel;

constexpr std::string_view cascadeurBundleIdentifier = "com.nekki.cascadeur";
constexpr std::string_view parsecBundleIdentifier = "tv.parsec.www";
constexpr std::string_view fxFactoryBundleIdentifier = "com.fxfactory.FxFactory";
constexpr std::string_view androidStudioBundleIdentifier = "com.google.android.studio";
constexpr std::string_view obsidianBundleIdentifier = "md.obsidian";
constexpr std::string_view boom3DBundleIdentifier = "com.globaldelight.Boom3D";
constexpr std::string_view oneDriveBundleIdentifier = "com.microsoft.OneDrive";
constexpr std::string_view braveBundleIdentifier = "com.brave.Browser";
constexpr std::string_view officeBusinessProCaskToken = "microsoft-office-businesspro";

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Case-insensitive equality with an ASCII identifier. The rules run for every candidate entry of
// every item, so an ASCII text (every real bundle identifier) is compared in place; any other text
// takes the full Unicode comparison.
bool equalsIdentifierIgnoringCase(std::string_view text, std::string_view identifier) {
    if (!isASCII(text)) {
        return text::equalsIgnoringCase(text, identifier);
    }
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return text.size() == identifier.size() &&
           std::equal(text.begin(), text.end(), identifier.begin(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

// Every application of the AutoUpdate table has an identifier under this prefix, so an ASCII
// identifier without it is refused before the lower-cased copy is made.
constexpr std::string_view microsoftIdentifierPrefix = "com.microsoft.";

bool isMicrosoftAutoUpdateApplication(std::string_view bundleIdentifier) {
    if (isASCII(bundleIdentifier) &&
        (bundleIdentifier.size() < microsoftIdentifierPrefix.size() ||
         !equalsIdentifierIgnoringCase(bundleIdentifier.substr(0, microsoftIdentifierPrefix.size()),
                                       microsoftIdentifierPrefix))) {
        return false;
    }
    return microsoftAutoUpdateApplicationTable().contains(text::lowercased(bundleIdentifier));
}

// A pattern that cannot be evaluated counts as not matching.
bool matchesPattern(const Regex& pattern, std::string_view text) {
    try {
        return pattern.matches(text);
    } catch (const RegexError&) {
        return false;
    }
}

const Regex& parsecVersionPattern() {
    static const Regex pattern(R"(^[0-9]+-[0-9]+[a-z]*$)");
    return pattern;
}

const Regex& vendorBuildPattern() {
    static const Regex pattern(R"(^[0-9]+(?:\.[0-9]+)*$)");
    return pattern;
}

const Regex& dateStampedCaskVersionPattern() {
    static const Regex pattern(R"(^(?:19|20)[0-9]{6}(?:[-._][0-9]{2,6})?$)");
    return pattern;
}

bool versionsEqual(std::string_view a, std::string_view b) {
    return AppVersionComparator::compare(a, b) == ComparisonResult::orderedSame;
}

// Version and build parts when they decide, else the numeric runs.
ComparisonResult compareBuilds(std::string_view a, std::string_view b) {
    if (const auto decided = AppVersionComparator::compareVersionAndBuildParts(a, b)) {
        return *decided;
    }
    return AppVersionComparator::compareNumericComponents(a, b);
}

bool isASCIIDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHomebrewCaskEntry(const CatalogEntry& entry) {
    return entry.provider == CatalogEntry::Provider::homebrewCask;
}

// Splits at `separator`, dropping empty pieces; at most one split when `once`.
std::vector<std::string_view> splitDroppingEmpty(std::string_view text, char separator, bool once) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        while (start < text.size() && text[start] == separator) {
            ++start;
        }
        if (start >= text.size()) {
            break;
        }
        const std::size_t position = text.find(separator, start);
        if (position == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, position - start));
        if (once) {
            if (position + 1 < text.size()) {
                pieces.push_back(text.substr(position + 1));
            }
            break;
        }
        start = position + 1;
    }
    return pieces;
}

std::optional<std::string> normalisedCaskVersion(std::string_view text) {
    if (auto numeric = caskNumericVersion(text)) {
        return numeric;
    }
    return caskVersionHead(text);
}

// The receipt's and the offer's cask versions, normalised; none when either is missing or one
// of them is the moving "latest" version, which no comparison can judge.
std::optional<std::pair<std::string, std::string>>
comparableCaskVersions(const CatalogEntry& entry) {
    if (!isHomebrewCaskEntry(entry) || !entry.homebrewCaskVersion || !entry.latestVersion) {
        return std::nullopt;
    }
    auto receipt = normalisedCaskVersion(*entry.homebrewCaskVersion);
    auto offer = normalisedCaskVersion(*entry.latestVersion);
    if (!receipt || !offer || text::lowercased(*receipt) == "latest" ||
        text::lowercased(*offer) == "latest") {
        return std::nullopt;
    }
    return std::pair{std::move(*receipt), std::move(*offer)};
}

// Installed versions and builds that read as one release through the publisher's leading-"1"
// build numbering are recognised by the publisher-trust rules; until those exist no pair is, so
// the generic comparisons decide.
bool matchesLeadingOneBuildEquivalence(
    std::string_view /*installedVersion*/, std::string_view /*installedBuild*/,
    const std::vector<std::optional<std::string>>& /*candidates*/) {
    return false;
}

// Whether an offer keeps the installed version with a higher build is decided by the inventory
// model's build-number rules; until those exist it never is, and the later steps decide.
bool offersHigherBuildOfInstalledVersion(std::string_view /*bundleIdentifier*/,
                                         std::string_view /*installedVersion*/,
                                         std::string_view /*installedBuild*/,
                                         const std::optional<std::string>& /*offeredVersion*/,
                                         const std::optional<std::string>& /*offeredBuild*/,
                                         const std::optional<AppVersionDisplayPolicy>& /*policy*/) {
    return false;
}

std::optional<Status> fxFactoryStatus(const VendorReleaseRuleConfiguration& publishers,
                                      std::string_view bundleIdentifier,
                                      std::string_view installedVersion,
                                      std::string_view installedBuild, const CatalogEntry& entry) {
    if (bundleIdentifier != fxFactoryBundleIdentifier ||
        publishers.fxFactoryTeamIdentifier.empty() ||
        entry.expectedTeamIdentifier != publishers.fxFactoryTeamIdentifier ||
        !entry.latestVersion || !entry.latestBuild) {
        return std::nullopt;
    }
    const std::string& version = *entry.latestVersion;
    const std::string& build = *entry.latestBuild;
    const std::string prefix = version + ".";
    if (!build.starts_with(prefix) ||
        !isCalendarDateVersion(std::string_view(build).substr(prefix.size())) ||
        !versionsEqual(version, installedVersion)) {
        return std::nullopt;
    }
    const std::string installedPrefix = std::string(installedVersion) + ".";
    if (!installedBuild.starts_with(installedPrefix) ||
        !isCalendarDateVersion(installedBuild.substr(installedPrefix.size()))) {
        return Status::unknown;
    }
    return AppVersionComparator::compare(build, installedBuild) ==
                   ComparisonResult::orderedDescending
               ? Status::updateAvailable
               : Status::current;
}

Status androidStudioStatus(std::string_view installedBuild, const CatalogEntry& entry) {
    if (!entry.latestBuild) {
        return Status::unknown;
    }
    switch (compareAndroidStudioBuilds(installedBuild, *entry.latestBuild)) {
    case AndroidStudioBuildComparison::newer:
        return Status::updateAvailable;
    case AndroidStudioBuildComparison::notNewer:
        return Status::current;
    case AndroidStudioBuildComparison::notComparable:
        break;
    }
    return Status::unknown;
}

std::optional<Status> obsidianStatus(const VendorReleaseRuleConfiguration& publishers,
                                     std::string_view bundleIdentifier, const CatalogEntry& entry) {
    if (bundleIdentifier != obsidianBundleIdentifier || publishers.obsidianTeamIdentifier.empty() ||
        entry.expectedTeamIdentifier != publishers.obsidianTeamIdentifier ||
        !entry.versionMetadata || !entry.versionMetadata->obsidianReleaseState ||
        !entry.latestVersion) {
        return std::nullopt;
    }
    const auto& localAppVersion = entry.versionMetadata->obsidianReleaseState->localAppVersion;
    if (!localAppVersion) {
        return Status::unknown;
    }
    return AppVersionComparator::compare(*entry.latestVersion, *localAppVersion) ==
                   ComparisonResult::orderedDescending
               ? Status::updateAvailable
               : Status::current;
}

std::optional<Status> boom3DStatus(const VendorReleaseRuleConfiguration& publishers,
                                   std::string_view bundleIdentifier,
                                   std::string_view installedVersion, const CatalogEntry& entry) {
    if (bundleIdentifier != boom3DBundleIdentifier || publishers.boom3DTeamIdentifier.empty() ||
        entry.expectedTeamIdentifier != publishers.boom3DTeamIdentifier || !entry.latestVersion) {
        return std::nullopt;
    }
    return AppVersionComparator::compare(*entry.latestVersion, installedVersion) ==
                   ComparisonResult::orderedDescending
               ? Status::updateAvailable
               : Status::current;
}

bool declaresVendorBuilds(const CatalogEntry& entry) {
    using Source = AppVersionDisplayPolicy::VersionSource;
    const auto& policy = entry.versionDisplayPolicy;
    return policy && policy->installedVersionSource == Source::buildVersion &&
           policy->latestVersionSource == Source::buildVersion &&
           policy->buildVersionRole == AppVersionDisplayPolicy::BuildVersionRole::vendorBuild;
}

Status vendorBuildStatus(std::string_view installedBuild, const CatalogEntry& entry) {
    if (!entry.latestBuild || !matchesPattern(vendorBuildPattern(), installedBuild) ||
        !matchesPattern(vendorBuildPattern(), *entry.latestBuild)) {
        return Status::unknown;
    }
    return compareBuilds(*entry.latestBuild, installedBuild) == ComparisonResult::orderedDescending
               ? Status::updateAvailable
               : Status::current;
}

// OneDrive writes its installed build as the offered version with the first two runs joined; an
// offer that is no newer in either form is the installed release.
bool oneDriveOfferIsInstalledRelease(std::string_view installedVersion,
                                     std::string_view installedBuild, const std::string& offer) {
    if (const auto form = oneDriveBuildForm(offer, installedBuild)) {
        return !AppVersionComparator::isNewer(*form, installedBuild);
    }
    return !AppVersionComparator::isNewerOffer(offer, installedVersion, installedBuild);
}

std::optional<Status> braveStatus(std::string_view installedVersion,
                                  std::string_view installedBuild, const CatalogEntry& entry) {
    if (!entry.latestVersion) {
        return std::nullopt;
    }
    const auto offered = numericVersionComponents(*entry.latestVersion);
    const auto installed = numericVersionComponents(installedVersion);
    if (!offered || !installed) {
        return std::nullopt;
    }
    switch (AppVersionComparator::compare(*offered, *installed)) {
    case ComparisonResult::orderedDescending:
        return Status::updateAvailable;
    case ComparisonResult::orderedAscending:
        return Status::current;
    case ComparisonResult::orderedSame:
        break;
    }
    if (entry.latestBuild && !entry.latestBuild->empty() && !installedBuild.empty() &&
        compareBuilds(*entry.latestBuild, installedBuild) == ComparisonResult::orderedDescending) {
        return Status::updateAvailable;
    }
    return Status::current;
}

std::string_view withoutLeadingZeros(std::string_view run) {
    const std::size_t first = run.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : run.substr(first);
}

} // namespace

std::optional<std::string> caskVersionHead(std::string_view text) {
    const auto pieces = splitDroppingEmpty(text, ',', true);
    if (pieces.empty()) {
        return std::nullopt;
    }
    return trimmedNonBlank(pieces.front());
}

std::optional<std::string> caskNumericVersion(std::string_view text) {
    const auto head = caskVersionHead(text);
    if (!head) {
        return std::nullopt;
    }
    const auto pieces = splitDroppingEmpty(*head, '-', true);
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    static const Regex numericCaskVersion(R"(^\d+(?:\.\d+)+$)");
    std::string first = text::trimmed(pieces.front());
    if (!matchesPattern(numericCaskVersion, first)) {
        return std::nullopt;
    }
    return first;
}

std::optional<std::string> versionDigitsKey(std::string_view text) {
    const auto runs = versionNumberRuns(text);
    if (runs.empty()) {
        return std::nullopt;
    }
    std::string key;
    for (const auto& run : runs) {
        key += withoutLeadingZeros(run);
    }
    return key;
}

bool installedVersionAgreesWithBuild(std::string_view version, std::string_view build) {
    if (version.empty() || build.empty() || version == build) {
        return true;
    }
    const auto versionKey = versionDigitsKey(version);
    const auto buildKey = versionDigitsKey(build);
    if (!versionKey && !buildKey) {
        return true;
    }
    return versionKey && buildKey && *versionKey == *buildKey;
}

bool isOfficeBusinessProShimEntry(std::string_view bundleIdentifier, const CatalogEntry& entry) {
    if (!isHomebrewCaskEntry(entry) || entry.homebrewCaskToken != officeBusinessProCaskToken) {
        return false;
    }
    const std::string identifier = text::lowercased(bundleIdentifier);
    return identifier.starts_with("com.microsoft.") && identifier.ends_with(".shim");
}

bool confirmedCaskIsCurrent(const CatalogEntry& entry) {
    if (!entry.confirmsHomebrewCaskInstallation || entry.homebrewCaskAutoUpdates ||
        entry.homebrewCaskOutdated) {
        return false;
    }
    const auto versions = comparableCaskVersions(entry);
    return versions && !AppVersionComparator::isNewer(versions->second, versions->first);
}

bool reviewedEquivalenceMatchesOffer(std::string_view installedVersion,
                                     std::string_view installedBuild, const CatalogEntry& entry) {
    std::vector<std::string> offers;
    for (const auto* offer : {&entry.latestVersion, &entry.latestBuild}) {
        if (auto value = trimmedNonBlank(*offer)) {
            offers.push_back(std::move(*value));
        }
    }
    if (offers.empty()) {
        return false;
    }
    for (const auto& equivalence : entry.versionEquivalences) {
        const std::string installedValue = text::trimmed(equivalence.installedValue);
        const std::string catalogValue = text::trimmed(equivalence.catalogValue);
        if (installedValue.empty() || catalogValue.empty()) {
            continue;
        }
        const bool applies =
            versionsEqual(installedValue, installedVersion) ||
            (!installedBuild.empty() && versionsEqual(installedValue, installedBuild));
        if (applies && std::any_of(offers.begin(), offers.end(), [&](const std::string& offer) {
                return versionsEqual(catalogValue, offer);
            })) {
            return true;
        }
    }
    if (entry.updateChannel == Channel::homebrewCask) {
        return matchesLeadingOneBuildEquivalence(installedVersion, installedBuild,
                                                 {entry.latestVersion, entry.homebrewCaskVersion});
    }
    return false;
}

bool caskOfferMatchesInstalled(std::string_view installedVersion, std::string_view installedBuild,
                               const CatalogEntry& entry) {
    if (!isHomebrewCaskEntry(entry) || !entry.latestVersion) {
        return false;
    }
    if (offeredVersionMatchesInstalled(*entry.latestVersion, installedVersion, installedBuild)) {
        return true;
    }
    const auto numeric = caskNumericVersion(*entry.latestVersion);
    return numeric && offeredVersionMatchesInstalled(*numeric, installedVersion, installedBuild);
}

bool caskBuildSuffixMatchesInstalled(std::string_view installedVersion,
                                     std::string_view installedBuild, const CatalogEntry& entry) {
    if (!isHomebrewCaskEntry(entry) || entry.confirmsHomebrewCaskInstallation ||
        !entry.homebrewCaskVersion) {
        return false;
    }
    const auto pieces = splitDroppingEmpty(*entry.homebrewCaskVersion, ',', false);
    if (pieces.size() < 2) {
        return false;
    }
    std::vector<std::string> installedValues;
    for (const auto value : {installedVersion, installedBuild}) {
        if (auto trimmedValue = trimmedNonBlank(value)) {
            installedValues.push_back(std::move(*trimmedValue));
        }
    }
    for (auto piece = pieces.begin() + 1; piece != pieces.end(); ++piece) {
        const auto suffix = trimmedNonBlank(*piece);
        if (suffix && std::any_of(installedValues.begin(), installedValues.end(),
                                  [&](const std::string& installed) {
                                      return text::equalsIgnoringCase(installed, *suffix);
                                  })) {
            return true;
        }
    }
    return false;
}

bool autoUpdatingCaskAddsBuildNumber(std::string_view installedVersion,
                                     std::string_view installedBuild, const CatalogEntry& entry) {
    if (entry.updateChannel != Channel::homebrewCask || !entry.homebrewCaskToken ||
        entry.homebrewCaskToken->empty() || !entry.homebrewCaskAutoUpdates ||
        entry.homebrewCaskOutdated || !entry.latestVersion || installedVersion.empty()) {
        return false;
    }
    if (!installedBuild.empty() && !versionsEqual(installedBuild, installedVersion)) {
        return false;
    }
    std::size_t pieceCount = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = installedVersion.find('.', start);
        const std::string_view piece = installedVersion.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!isASCIIDigits(piece)) {
            return false;
        }
        ++pieceCount;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (pieceCount < 3) {
        return false;
    }
    const std::string_view offer = *entry.latestVersion;
    return offer.size() > installedVersion.size() + 1 && offer.starts_with(installedVersion) &&
           offer[installedVersion.size()] == '.' &&
           isASCIIDigits(offer.substr(installedVersion.size() + 1));
}

bool microsoftBuildMatchesOffer(std::string_view offer, std::string_view bundleIdentifier,
                                std::string_view installedBuild) {
    if (offer.empty() || installedBuild.empty() ||
        !isMicrosoftAutoUpdateApplication(bundleIdentifier)) {
        return false;
    }
    if (offer == installedBuild) {
        return true;
    }
    const auto offered = versionNumberRuns(offer);
    const auto installed = versionNumberRuns(installedBuild);
    if (offered.size() != installed.size() + 1 || offered.size() < 4 ||
        offered[0] + offered[1] != installed[0]) {
        return false;
    }
    for (std::size_t index = 1; index < installed.size(); ++index) {
        if (withoutLeadingZeros(offered[index + 1]) != withoutLeadingZeros(installed[index])) {
            return false;
        }
    }
    return true;
}

bool caskVersionAndBuildMatchInstalled(std::string_view installedVersion,
                                       std::string_view installedBuild, const CatalogEntry& entry) {
    if (!isHomebrewCaskEntry(entry) || !entry.latestVersion || !entry.latestBuild) {
        return false;
    }
    const std::string& version = *entry.latestVersion;
    const std::string& build = *entry.latestBuild;
    if (!offeredVersionMatchesInstalled(version, installedVersion, installedBuild) ||
        !installedVersionAgreesWithBuild(installedVersion, installedBuild) ||
        versionDigitsKey(build) != versionDigitsKey(version)) {
        return false;
    }
    if (!entry.homebrewCaskVersion) {
        return true;
    }
    const auto head = caskVersionHead(*entry.homebrewCaskVersion);
    const auto buildPart = caskVersionBuildPart(*entry.homebrewCaskVersion);
    return head && buildPart && versionsEqual(*head, version) && versionsEqual(*buildPart, build);
}

bool offerBuildOnlyAddsLabel(std::string_view installedVersion, std::string_view installedBuild,
                             const CatalogEntry& entry) {
    if (!entry.latestVersion || !entry.latestBuild || entry.latestVersion->empty() ||
        entry.latestBuild->empty()) {
        return false;
    }
    const std::string& version = *entry.latestVersion;
    const std::string& build = *entry.latestBuild;
    if (!versionsEqual(version, installedVersion) ||
        !text::lowercased(build).starts_with(text::lowercased(version)) ||
        build.size() <= version.size()) {
        return false;
    }
    const std::string_view rest = std::string_view(build).substr(version.size());
    static constexpr std::string_view labelSeparators = "-_+ ";
    if (labelSeparators.find(rest.front()) == std::string_view::npos) {
        return false;
    }
    const std::string_view label = rest.substr(1);
    const bool hasLetter = std::any_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               static_cast<unsigned char>(c) >= 0x80;
    });
    if (!hasLetter) {
        return false;
    }
    return installedBuild.empty() || versionsEqual(installedVersion, installedBuild);
}

bool outdatedCaskHasNewerOffer(const CatalogEntry& entry) {
    const auto versions = comparableCaskVersions(entry);
    return versions && AppVersionComparator::isNewer(versions->second, versions->first);
}

AppInventoryItem::UpdateStatus
vendorRuleUpdateStatus(const VendorReleaseRuleConfiguration& publishers, Channel channel,
                       std::string_view bundleIdentifier, std::string_view installedVersion,
                       std::string_view installedBuild, const std::optional<CatalogEntry>& entry) {
    if (!entry) {
        return Status::unknown;
    }
    // Publisher numbering: each rule compares the bundle identifier before anything else.
    if (bundleIdentifier == cascadeurBundleIdentifier &&
        !isCascadeurYearVersion(installedVersion)) {
        return Status::unknown;
    }
    if (equalsIdentifierIgnoringCase(bundleIdentifier, parsecBundleIdentifier) &&
        !matchesPattern(parsecVersionPattern(), installedVersion)) {
        return Status::unknown;
    }
    if (channel == Channel::homebrewCask) {
        if (const auto decided =
                adGuardCaskBuildDecision(bundleIdentifier, entry->homebrewCaskToken,
                                         installedVersion, installedBuild, entry->latestVersion)) {
            return *decided;
        }
    }
    if (const auto decided = fxFactoryStatus(publishers, bundleIdentifier, installedVersion,
                                             installedBuild, *entry)) {
        return *decided;
    }
    if (equalsIdentifierIgnoringCase(bundleIdentifier, androidStudioBundleIdentifier)) {
        return androidStudioStatus(installedBuild, *entry);
    }
    if (const auto decided = obsidianStatus(publishers, bundleIdentifier, *entry)) {
        return *decided;
    }
    if (const auto decided = boom3DStatus(publishers, bundleIdentifier, installedVersion, *entry)) {
        return *decided;
    }
    if (declaresVendorBuilds(*entry)) {
        return vendorBuildStatus(installedBuild, *entry);
    }
    if (isOfficeBusinessProShimEntry(bundleIdentifier, *entry) &&
        (entry->latestVersion || entry->latestBuild)) {
        return Status::current;
    }
    if (equalsIdentifierIgnoringCase(bundleIdentifier, oneDriveBundleIdentifier) &&
        entry->latestVersion &&
        oneDriveOfferIsInstalledRelease(installedVersion, installedBuild, *entry->latestVersion)) {
        return Status::current;
    }

    // Homebrew casks whose version texts carry extra build or date parts.
    if (isHomebrewCaskEntry(*entry) &&
        offersHigherBuildOfInstalledVersion(bundleIdentifier, installedVersion, installedBuild,
                                            entry->latestVersion, entry->latestBuild,
                                            entry->versionDisplayPolicy)) {
        return Status::updateAvailable;
    }
    if (confirmedCaskIsCurrent(*entry) ||
        reviewedEquivalenceMatchesOffer(installedVersion, installedBuild, *entry) ||
        caskOfferMatchesInstalled(installedVersion, installedBuild, *entry) ||
        caskBuildSuffixMatchesInstalled(installedVersion, installedBuild, *entry) ||
        autoUpdatingCaskAddsBuildNumber(installedVersion, installedBuild, *entry) ||
        (entry->latestBuild &&
         microsoftBuildMatchesOffer(*entry->latestBuild, bundleIdentifier, installedBuild)) ||
        caskVersionAndBuildMatchInstalled(installedVersion, installedBuild, *entry) ||
        offerBuildOnlyAddsLabel(installedVersion, installedBuild, *entry)) {
        return Status::current;
    }
    if (isHomebrewCaskEntry(*entry) && channel == Channel::homebrewCask &&
        entry->homebrewCaskOutdated && outdatedCaskHasNewerOffer(*entry)) {
        return Status::updateAvailable;
    }
    if (isHomebrewCaskEntry(*entry) && !entry->latestBuild && entry->latestVersion &&
        matchesPattern(dateStampedCaskVersionPattern(), *entry->latestVersion) &&
        !matchesPattern(dateStampedCaskVersionPattern(), installedVersion)) {
        return Status::unknown;
    }
    if (equalsIdentifierIgnoringCase(bundleIdentifier, braveBundleIdentifier)) {
        if (const auto decided = braveStatus(installedVersion, installedBuild, *entry)) {
            return *decided;
        }
    }

    // Generic comparisons.
    const bool bothBuilds =
        entry->latestBuild && !entry->latestBuild->empty() && !installedBuild.empty();
    if (channel == Channel::sparkle && entry->updateChannel == Channel::sparkle && bothBuilds) {
        return compareBuilds(*entry->latestBuild, installedBuild) ==
                       ComparisonResult::orderedDescending
                   ? Status::updateAvailable
                   : Status::current;
    }
    if (bothBuilds &&
        compareBuilds(*entry->latestBuild, installedBuild) == ComparisonResult::orderedDescending) {
        return Status::updateAvailable;
    }
    if (entry->latestVersion) {
        if (microsoftBuildMatchesOffer(*entry->latestVersion, bundleIdentifier, installedBuild)) {
            return Status::current;
        }
        if (AppVersionComparator::isNewerOffer(*entry->latestVersion, installedVersion,
                                               installedBuild)) {
            return Status::updateAvailable;
        }
    }
    if (!entry->latestVersion && !entry->latestBuild) {
        return Status::unknown;
    }
    return Status::current;
}

bool catalogEntryTrailsInstalledCopy(std::string_view installedVersion,
                                     std::string_view installedBuild,
                                     const std::optional<CatalogEntry>& entry) {
    if (!entry) {
        return false;
    }
    if (entry->latestVersion && !installedVersion.empty() &&
        AppVersionComparator::compare(*entry->latestVersion, installedVersion) ==
            ComparisonResult::orderedAscending) {
        return true;
    }
    return entry->latestBuild && !installedBuild.empty() &&
           AppVersionComparator::compare(*entry->latestBuild, installedBuild) ==
               ComparisonResult::orderedAscending;
}

} // namespace veltrane
