#include "Veltrane/Model/CatalogUpdatePolicy.h"

#include <algorithm>
#include <utility>

#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& identifiers, std::string_view identifier) {
    return std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end();
}

} // namespace

bool CatalogUpdatePolicy::Discontinuation::hasUsableReplacement() const {
    return !text::trimmed(replacementName).empty() && isSecureWebURL(replacementURL);
}

CatalogUpdatePolicy
CatalogUpdatePolicy::effectivePolicy(std::string_view bundleIdentifier,
                                     const std::optional<CatalogUpdatePolicy>& storedPolicy) {
    if (storedPolicy) {
        return *storedPolicy;
    }
    // Not trimmed: an identifier with stray white space is not the application these lists name.
    const std::string identifier = text::lowercased(bundleIdentifier);
    const bool vendorManaged = contains(vendorManagedBundleIdentifiers, identifier);
    CatalogUpdatePolicy policy;
    policy.management = vendorManaged ? Management::vendorManaged : Management::standard;
    policy.requiresPackageManagerOwnership =
        contains(packageManagerOwnedBundleIdentifiers, identifier);
    if (vendorManaged) {
        policy.vendorAction = VendorAction::openApplication;
    }
    return policy;
}

void encodeJSON(JSONWriter& writer, const CatalogSparkleStableChannelPolicy& policy) {
    writer.field("bundleIdentifier", policy.bundleIdentifier);
    writer.field("teamIdentifier", policy.teamIdentifier);
    writer.field("publicEDKey", policy.publicEDKey);
    writer.field("feedURL", policy.feedURL);
    writer.field("minimumInstalledVersion", policy.minimumInstalledVersion);
    writer.field("preferenceKey", policy.preferenceKey);
    writer.field("minimumPreferenceValue", policy.minimumPreferenceValue);
    writer.field("channels", policy.channels);
}

CatalogSparkleStableChannelPolicy
decodeJSON(const JSONReader& reader, std::type_identity<CatalogSparkleStableChannelPolicy>) {
    return {
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .teamIdentifier = reader.field<std::string>("teamIdentifier"),
        .publicEDKey = reader.field<std::string>("publicEDKey"),
        .feedURL = reader.field<URL>("feedURL"),
        .minimumInstalledVersion = reader.field<std::string>("minimumInstalledVersion"),
        .preferenceKey = reader.field<std::string>("preferenceKey"),
        .minimumPreferenceValue = reader.field<std::int64_t>("minimumPreferenceValue"),
        .channels = reader.field<std::set<std::string>>("channels"),
    };
}

void encodeJSON(JSONWriter& writer, const CatalogUpdatePolicy::Discontinuation& discontinuation) {
    writer.field("replacementName", discontinuation.replacementName);
    writer.field("replacementURL", discontinuation.replacementURL);
    writer.field("replacementRecommended", discontinuation.replacementRecommended);
    writer.field("publisherNoticeURL", discontinuation.publisherNoticeURL);
}

CatalogUpdatePolicy::Discontinuation
decodeJSON(const JSONReader& reader, std::type_identity<CatalogUpdatePolicy::Discontinuation>) {
    return {
        .replacementName = reader.field<std::string>("replacementName"),
        .replacementURL = reader.field<URL>("replacementURL"),
        .replacementRecommended = reader.optionalField<bool>("replacementRecommended"),
        .publisherNoticeURL = reader.optionalField<URL>("publisherNoticeURL"),
    };
}

void encodeJSON(JSONWriter& writer, const CatalogUpdatePolicy& policy) {
    writer.field("management", policy.management);
    writer.field("requiresPackageManagerOwnership", policy.requiresPackageManagerOwnership);
    writer.field("vendorAction", policy.vendorAction);
    writer.field("packageManagerCannotInstallAdvertisedVersion",
                 policy.packageManagerCannotInstallAdvertisedVersion);
    writer.field("userTrustedUnsignedGitHubRepository", policy.userTrustedUnsignedGitHubRepository);
    writer.field("userTrustedInvalidSignatureSourceHost",
                 policy.userTrustedInvalidSignatureSourceHost);
    writer.field("reviewedReleaseIdentity", policy.reviewedReleaseIdentity);
    writer.field("reviewedRepositoryRecognition", policy.reviewedRepositoryRecognition);
    writer.field("edenForgejoInstall", policy.edenForgejoInstall);
    writer.field("requiredReleaseChannel", policy.requiredReleaseChannel);
    writer.field("homebrewNativeDiscovery", policy.homebrewNativeDiscovery);
    writer.field("discontinuation", policy.discontinuation);
    writer.field("releaseChannelsByVersion", policy.releaseChannelsByVersion);
    writer.field("sparkleStableChannelPolicy", policy.sparkleStableChannelPolicy);
    writer.field("androidStudioComponent", policy.androidStudioComponent);
    writer.field("nestedItem", policy.nestedItem);
    writer.field("pythonRuntimeRelease", policy.pythonRuntimeRelease);
    writer.field("pluginSource", policy.pluginSource);
    writer.field("blackmagicInstaller", policy.blackmagicInstaller);
}

CatalogUpdatePolicy decodeJSON(const JSONReader& reader, std::type_identity<CatalogUpdatePolicy>) {
    using Policy = CatalogUpdatePolicy;
    // A plug-in source that decodes but fails its own checks is as unusable as one that does not
    // decode; both are dropped so one bad record does not lose the rest of the policy.
    std::optional<CatalogPluginSource> pluginSource =
        reader.lenientField<CatalogPluginSource>("pluginSource");
    if (pluginSource && !pluginSource->isValid()) {
        pluginSource.reset();
    }
    return {
        .management = reader.optionalField<Policy::Management>("management")
                          .value_or(Policy::Management::standard),
        .requiresPackageManagerOwnership =
            reader.optionalField<bool>("requiresPackageManagerOwnership").value_or(false),
        .vendorAction = reader.optionalField<Policy::VendorAction>("vendorAction"),
        .packageManagerCannotInstallAdvertisedVersion =
            reader.optionalField<bool>("packageManagerCannotInstallAdvertisedVersion")
                .value_or(false),
        .userTrustedUnsignedGitHubRepository =
            reader.optionalField<std::string>("userTrustedUnsignedGitHubRepository"),
        .userTrustedInvalidSignatureSourceHost =
            reader.optionalField<std::string>("userTrustedInvalidSignatureSourceHost"),
        .reviewedReleaseIdentity =
            reader.optionalField<ReviewedReleaseIdentityPolicy>("reviewedReleaseIdentity"),
        .reviewedRepositoryRecognition =
            reader.optionalField<ReviewedRepositoryRecognition>("reviewedRepositoryRecognition"),
        .edenForgejoInstall = reader.optionalField<EdenForgejoInstallPolicy>("edenForgejoInstall"),
        .requiredReleaseChannel = reader.optionalField<AppReleaseChannel>("requiredReleaseChannel"),
        .homebrewNativeDiscovery =
            reader.optionalField<HomebrewNativeDiscoveryPolicy>("homebrewNativeDiscovery"),
        .discontinuation = reader.optionalField<Policy::Discontinuation>("discontinuation"),
        .releaseChannelsByVersion = reader.optionalField<std::map<std::string, AppReleaseChannel>>(
            "releaseChannelsByVersion"),
        .sparkleStableChannelPolicy =
            reader.lenientField<CatalogSparkleStableChannelPolicy>("sparkleStableChannelPolicy"),
        .androidStudioComponent =
            reader.optionalField<AndroidStudioComponentIdentity>("androidStudioComponent"),
        .nestedItem = reader.optionalField<CatalogNestedItemIdentity>("nestedItem"),
        .pythonRuntimeRelease = reader.optionalField<PythonRuntimeRelease>("pythonRuntimeRelease"),
        .pluginSource = std::move(pluginSource),
        .blackmagicInstaller =
            reader.optionalField<BlackmagicInstallerOwnership>("blackmagicInstaller"),
    };
}

} // namespace veltrane
