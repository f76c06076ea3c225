#include "Veltrane/Model/CatalogUpdatePolicyRules.h"

#include <cmath>
#include <limits>

#include <unicode/utf8.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ApplicationReleasePreference.h"
#include "Veltrane/Model/SparkleAppcastEligibility.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool startsWithNumberCharacter(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    std::int32_t offset = 0;
    UChar32 codePoint = 0;
    const auto length = static_cast<std::int32_t>(
        std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, codePoint);
    return codePoint >= 0 && text::isNumberCharacter(static_cast<char32_t>(codePoint));
}

// The feed must name exactly the publisher's secure address: credentials, a query or a fragment
// would let a look-alike address pass as the same feed.
bool isPlainSecureFeedURL(const URL& url) {
    return isSecureWebURL(url) && !url.user() && !url.password() && !url.query() && !url.fragment();
}

bool isIdentifiedApplication(const CatalogSparkleStableChannelPolicy& policy,
                             const AppInventoryItem& item) {
    using Source = AppInventoryItem::Source;
    if (item.bundleIdentifier != policy.bundleIdentifier) {
        return false;
    }
    if (!item.teamIdentifier || *item.teamIdentifier != policy.teamIdentifier) {
        return false;
    }
    if (item.signingStatus != AppInventoryItem::SigningStatus::valid) {
        return false;
    }
    if (item.source != Source::direct && item.source != Source::homebrew) {
        return false;
    }
    if (!item.sparklePublicEDKey || policy.publicEDKey.empty() ||
        *item.sparklePublicEDKey != policy.publicEDKey) {
        return false;
    }
    if (!isPlainSecureFeedURL(policy.feedURL)) {
        return false;
    }
    return item.appcastURL && *item.appcastURL == policy.feedURL;
}

bool isRecentEnough(const CatalogSparkleStableChannelPolicy& policy, const AppInventoryItem& item) {
    if (policy.minimumInstalledVersion.empty() || !startsWithNumberCharacter(item.version)) {
        return false;
    }
    return AppVersionComparator::compare(item.version, policy.minimumInstalledVersion) !=
           ComparisonResult::orderedAscending;
}

} // namespace

std::set<std::string> acceptableChannelNames(const CatalogSparkleStableChannelPolicy& policy) {
    std::set<std::string> names;
    for (const auto& name : policy.channels) {
        if (name.empty() || name != text::lowercased(name) || name != text::trimmed(name)) {
            continue;
        }
        if (prereleaseChannelNames().contains(name)) {
            continue;
        }
        names.insert(name);
    }
    return names;
}

std::set<std::string> stableChannels(const CatalogSparkleStableChannelPolicy& policy,
                                     const AppInventoryItem& item,
                                     const IntegerApplicationPreferenceReader& readPreference) {
    if (!isIdentifiedApplication(policy, item) || !isRecentEnough(policy, item)) {
        return {};
    }
    if (policy.preferenceKey.empty() || policy.minimumPreferenceValue <= 0 || !readPreference) {
        return {};
    }
    const auto value = readPreference(policy.bundleIdentifier, policy.preferenceKey);
    if (!value || *value < policy.minimumPreferenceValue) {
        return {};
    }
    return acceptableChannelNames(policy);
}

std::set<std::string> stableChannels(const CatalogSparkleStableChannelPolicy& policy,
                                     const AppInventoryItem& item,
                                     const InventoryRuleEnvironment& environment) {
    return stableChannels(policy, item, environment.otherApplicationIntegerPreference);
}

std::optional<std::int64_t> readIntegerApplicationPreference(const UserDefaults& defaults,
                                                             std::string_view applicationID,
                                                             std::string_view key) {
    std::optional<PropertyListValue> value;
    try {
        value = defaults.openDomain(applicationID).objectForKey(key);
    } catch (const UserDefaultsError&) {
        // An identifier that cannot name a preferences domain has no settings.
        return std::nullopt;
    }
    if (!value) {
        return std::nullopt;
    }
    // Booleans are refused: a switch turned on is not the number 1 of a numbered setting.
    if (const auto integer = value->asInteger()) {
        return *integer;
    }
    const auto real = value->asReal();
    if (!real || !std::isfinite(*real)) {
        return std::nullopt;
    }
    // Within the range where every double converts exactly; beyond it no fraction is possible,
    // but the conversion itself would overflow.
    constexpr double lowest = -9223372036854775808.0;
    constexpr double highestExclusive = 9223372036854775808.0;
    if (*real < lowest || *real >= highestExclusive || std::trunc(*real) != *real) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*real);
}

const std::optional<PinnedBetaApplication>& configuredPinnedBetaApplication() {
    // The one application whose catalog offer may follow the beta channel although the installed
    // copy is not on it: its publisher ships betas through the application's own updater.
    static const std::optional<PinnedBetaApplication> configured;
    return configured;
}

bool allowsOfferedReleaseChannel(const CatalogUpdatePolicy& policy, const AppInventoryItem& item,
                                 bool includeBetaUpdates,
                                 const InventoryRuleEnvironment& environment) {
    return allowsOfferedReleaseChannel(policy, item, includeBetaUpdates, environment,
                                       configuredPinnedBetaApplication());
}

bool allowsOfferedReleaseChannel(const CatalogUpdatePolicy& policy, const AppInventoryItem& item,
                                 bool includeBetaUpdates,
                                 const InventoryRuleEnvironment& environment,
                                 const std::optional<PinnedBetaApplication>& pinned) {
    if (!policy.requiredReleaseChannel) {
        return true;
    }
    if (item.effectiveInstalledVersionMetadata().releaseChannel == *policy.requiredReleaseChannel) {
        return true;
    }
    if (*policy.requiredReleaseChannel != AppReleaseChannel::beta ||
        policy.management != CatalogUpdatePolicy::Management::vendorManaged ||
        policy.vendorAction != CatalogUpdatePolicy::VendorAction::openApplication) {
        return false;
    }
    if (!pinned ||
        text::lowercased(item.bundleIdentifier) != text::lowercased(pinned->bundleIdentifier)) {
        return false;
    }
    if (!item.teamIdentifier ||
        text::uppercased(*item.teamIdentifier) != text::uppercased(pinned->teamIdentifier)) {
        return false;
    }
    if (item.signingStatus != AppInventoryItem::SigningStatus::valid &&
        item.signingStatus != AppInventoryItem::SigningStatus::managed) {
        return false;
    }
    return includesPrereleases(includeBetaUpdates,
                               storedApplicationReleasePreference(item, environment));
}

} // namespace veltrane
