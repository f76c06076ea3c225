#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Model/AndroidStudioComponentIdentity.h"
#include "Veltrane/Model/AppReleaseChannel.h"
#include "Veltrane/Model/BlackmagicInstallerOwnership.h"
#include "Veltrane/Model/CatalogNestedItemIdentity.h"
#include "Veltrane/Model/CatalogPluginSource.h"
#include "Veltrane/Model/EdenForgejoInstallPolicy.h"
#include "Veltrane/Model/HomebrewNativeDiscoveryPolicy.h"
#include "Veltrane/Model/PythonRuntimeRelease.h"
#include "Veltrane/Model/ReviewedReleaseIdentity.h"
#include "Veltrane/Model/ReviewedRepositoryRecognition.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// A pinned rule that widens the channels accepted as stable for one Sparkle-updated application
// whose user opted in through a setting of the application's own. The record only carries the
// rule; channel names are kept as received and filtered when the rule is applied. Not
// default-constructible: the feed URL is required.
struct CatalogSparkleStableChannelPolicy {
    std::string bundleIdentifier; // also the preference domain that is read
    std::string teamIdentifier;   // 10 characters
    std::string publicEDKey;      // Sparkle EdDSA public key, as text
    URL feedURL;
    std::string minimumInstalledVersion;
    std::string preferenceKey;
    std::int64_t minimumPreferenceValue = 0; // must be greater than 0 for the rule to apply
    std::set<std::string> channels;

    bool operator==(const CatalogSparkleStableChannelPolicy&) const = default;
};

// All eight keys are required and always written; "channels" is an array of strings whose order
// carries no meaning.
void encodeJSON(JSONWriter& writer, const CatalogSparkleStableChannelPolicy& policy);
[[nodiscard]] CatalogSparkleStableChannelPolicy
decodeJSON(const JSONReader& reader, std::type_identity<CatalogSparkleStableChannelPolicy>);

// The rules the catalogs attach to one application: who carries out its updates, where the user
// is sent when the publisher's own tool must act, trust decisions the user took for it, reviewed
// identities, a required release channel, a discontinuation notice, a pinned Sparkle rule and the
// identities of special kinds of items. The same JSON form travels in catalog responses, the
// curated catalog file and the stored inventory, so it must stay stable.
struct CatalogUpdatePolicy {
    // Who carries out the item's updates.
    enum class Management {
        standard,      // the ordinary update routes apply
        vendorManaged, // the publisher's own application or updater installs updates
        metadataOnly,  // the catalog supplies metadata only
    };

    // Where the user is sent when the publisher's own tool must perform the update.
    enum class VendorAction {
        openApplication,
        openHomepage,
        openNativeAccess,
        openIZotopeProductPortal,
    };

    // The publisher stopped maintaining the application. Not default-constructible: the
    // replacement URL is required.
    struct Discontinuation {
        std::string replacementName;
        URL replacementURL;
        // Whether the publisher recommends switching; absent counts as yes where guidance is
        // shown.
        std::optional<bool> replacementRecommended;
        std::optional<URL> publisherNoticeURL;

        bool operator==(const Discontinuation&) const = default;

        // True when the replacement has a name that is not blank and a secure web address, so
        // guidance may point the user at it.
        [[nodiscard]] bool hasUsableReplacement() const;
    };

    // Bundle identifiers (lower case) whose publisher installs the updates itself.
    static constexpr std::array<std::string_view, 14> vendorManagedBundleIdentifiers = {
        "com.ableton.live",
        "com.electron.asana",
        "com.box.desktop",
        "com.adobe.acc.adobecreativecloud",
        "com.cisco.secureclient.gui",
        "com.getdropbox.dropbox",
        "com.globaldelight.boom3d",
        "com.logi.optionsplus",
        "com.macpaw.cleanmymac4",
        "com.macpaw.cleanmymac5",
        "pl.maketheweb.cleanshotx",
        "com.spotify.client",
        "com.vivaldi.vivaldi",
        "us.zoom.xos",
    };

    // Bundle identifiers (lower case) whose Homebrew route applies only while Homebrew owns the
    // installation.
    static constexpr std::array<std::string_view, 3> packageManagerOwnedBundleIdentifiers = {
        "com.adobe.acc.adobecreativecloud",
        "net.maxon.cinema4d",
        "com.zerotier.zerotier-ui",
    };

    Management management = Management::standard;
    bool requiresPackageManagerOwnership = false;
    std::optional<VendorAction> vendorAction;
    bool packageManagerCannotInstallAdvertisedVersion = false;
    std::optional<std::string> userTrustedUnsignedGitHubRepository;
    std::optional<std::string> userTrustedInvalidSignatureSourceHost;
    std::optional<ReviewedReleaseIdentityPolicy> reviewedReleaseIdentity;
    std::optional<ReviewedRepositoryRecognition> reviewedRepositoryRecognition;
    std::optional<EdenForgejoInstallPolicy> edenForgejoInstall;
    std::optional<AppReleaseChannel> requiredReleaseChannel;
    std::optional<HomebrewNativeDiscoveryPolicy> homebrewNativeDiscovery;
    std::optional<Discontinuation> discontinuation;
    std::optional<std::map<std::string, AppReleaseChannel>> releaseChannelsByVersion;
    std::optional<CatalogSparkleStableChannelPolicy> sparkleStableChannelPolicy;
    std::optional<AndroidStudioComponentIdentity> androidStudioComponent;
    std::optional<CatalogNestedItemIdentity> nestedItem;
    std::optional<PythonRuntimeRelease> pythonRuntimeRelease;
    std::optional<CatalogPluginSource> pluginSource;
    std::optional<BlackmagicInstallerOwnership> blackmagicInstaller;

    bool operator==(const CatalogUpdatePolicy&) const = default;

    // The stored policy unchanged when there is one (no built-in rule is merged into it);
    // otherwise the built-in default for the bundle identifier, compared after lower-casing.
    [[nodiscard]] static CatalogUpdatePolicy
    effectivePolicy(std::string_view bundleIdentifier,
                    const std::optional<CatalogUpdatePolicy>& storedPolicy);
};

inline constexpr auto catalogUpdatePolicyManagementRawValues =
    makeRawValueTable<CatalogUpdatePolicy::Management>({
        {CatalogUpdatePolicy::Management::standard, "standard"},
        {CatalogUpdatePolicy::Management::vendorManaged, "vendor_managed"},
        {CatalogUpdatePolicy::Management::metadataOnly, "metadata_only"},
    });
[[nodiscard]] inline std::string_view toRawValue(CatalogUpdatePolicy::Management value) {
    return catalogUpdatePolicyManagementRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<CatalogUpdatePolicy::Management>
fromRawValue(std::string_view raw, std::type_identity<CatalogUpdatePolicy::Management>) {
    return catalogUpdatePolicyManagementRawValues.fromRaw(raw);
}

inline constexpr auto catalogUpdatePolicyVendorActionRawValues =
    makeRawValueTable<CatalogUpdatePolicy::VendorAction>({
        {CatalogUpdatePolicy::VendorAction::openApplication, "open_application"},
        {CatalogUpdatePolicy::VendorAction::openHomepage, "open_homepage"},
        {CatalogUpdatePolicy::VendorAction::openNativeAccess, "open_native_access"},
        {CatalogUpdatePolicy::VendorAction::openIZotopeProductPortal,
         "open_izotope_product_portal"},
    });
[[nodiscard]] inline std::string_view toRawValue(CatalogUpdatePolicy::VendorAction value) {
    return catalogUpdatePolicyVendorActionRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<CatalogUpdatePolicy::VendorAction>
fromRawValue(std::string_view raw, std::type_identity<CatalogUpdatePolicy::VendorAction>) {
    return catalogUpdatePolicyVendorActionRawValues.fromRaw(raw);
}

// "replacementName" and "replacementURL" are required; "replacementRecommended" and
// "publisherNoticeURL" are written only when present and may be missing or null.
void encodeJSON(JSONWriter& writer, const CatalogUpdatePolicy::Discontinuation& discontinuation);
[[nodiscard]] CatalogUpdatePolicy::Discontinuation
decodeJSON(const JSONReader& reader, std::type_identity<CatalogUpdatePolicy::Discontinuation>);

// "management" and the two flags are always written, optional fields only when present. Reading
// is forgiving where catalogs drift: missing or null "management" is `standard`, missing or null
// flags are false, and a "sparkleStableChannelPolicy" or "pluginSource" that does not decode (or a
// plug-in source that is not valid) is dropped instead of failing the policy. Everything else is
// strict.
void encodeJSON(JSONWriter& writer, const CatalogUpdatePolicy& policy);
[[nodiscard]] CatalogUpdatePolicy decodeJSON(const JSONReader& reader,
                                             std::type_identity<CatalogUpdatePolicy>);

} // namespace veltrane

template <>
struct std::hash<veltrane::CatalogSparkleStableChannelPolicy> {
    std::size_t operator()(const veltrane::CatalogSparkleStableChannelPolicy& value) const {
        return veltrane::hashFields(value.bundleIdentifier, value.teamIdentifier, value.publicEDKey,
                                    value.feedURL, value.minimumInstalledVersion,
                                    value.preferenceKey, value.minimumPreferenceValue,
                                    value.channels);
    }
};

template <>
struct std::hash<veltrane::CatalogUpdatePolicy::Discontinuation> {
    std::size_t operator()(const veltrane::CatalogUpdatePolicy::Discontinuation& value) const {
        return veltrane::hashFields(value.replacementName, value.replacementURL,
                                    value.replacementRecommended, value.publisherNoticeURL);
    }
};

template <>
struct std::hash<veltrane::CatalogUpdatePolicy> {
    std::size_t operator()(const veltrane::CatalogUpdatePolicy& value) const {
        return veltrane::hashFields(
            value.management, value.requiresPackageManagerOwnership, value.vendorAction,
            value.packageManagerCannotInstallAdvertisedVersion,
            value.userTrustedUnsignedGitHubRepository, value.userTrustedInvalidSignatureSourceHost,
            value.reviewedReleaseIdentity, value.reviewedRepositoryRecognition,
            value.edenForgejoInstall, value.requiredReleaseChannel, value.homebrewNativeDiscovery,
            value.discontinuation, value.releaseChannelsByVersion, value.sparkleStableChannelPolicy,
            value.androidStudioComponent, value.nestedItem, value.pythonRuntimeRelease,
            value.pluginSource, value.blackmagicInstaller);
    }
};
