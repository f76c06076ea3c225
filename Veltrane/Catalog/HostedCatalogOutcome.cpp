// The hosted lookup over a list of inventory items: which identifiers and identities are sent,
// and the one outcome of all their batches.

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Catalog/SharedCatalogRules.h"

namespace veltrane {

namespace {

// The placeholder of items without a real bundle identifier; never sent.
constexpr std::string_view unknownBundleIdentifier = "Unknown";
constexpr std::string_view iOSOnMacPlatform = "ios-on-mac";

bool isLookupIdentifier(const std::string& identifier) {
    return !identifier.empty() && identifier != unknownBundleIdentifier;
}

int majorVersion(std::string_view systemVersion) {
    int major = 0;
    std::from_chars(systemVersion.data(), systemVersion.data() + systemVersion.size(), major);
    return major;
}

// Sorted names without repeats; absent when the item lists none or any text has no name.
std::optional<std::vector<std::string>> installedArchitectures(const AppInventoryItem& item) {
    if (item.architectures.empty()) {
        return std::nullopt;
    }
    std::set<std::string> names;
    for (const auto& architecture : item.architectures) {
        auto name = hostedArchitectureName(architecture);
        if (!name) {
            return std::nullopt;
        }
        names.insert(std::move(*name));
    }
    return std::vector<std::string>(names.begin(), names.end());
}

} // namespace

CatalogLookupOutcome
HostedCatalogProvider::lookUpOutcome(const std::vector<AppInventoryItem>& items,
                                     CatalogMetadataRefreshPolicy refreshPolicy,
                                     const std::stop_token& stop) const {
    std::set<std::string> identifierSet;
    for (const auto& item : items) {
        if (isLookupIdentifier(item.bundleIdentifier)) {
            identifierSet.insert(item.bundleIdentifier);
        }
    }
    const bool includesBeta =
        configuration_.includesBetaUpdates && configuration_.includesBetaUpdates();
    const int systemMajor = majorVersion(configuration_.systemVersion);

    std::vector<HostedCatalogApplicationIdentity> applicationIdentities;
    std::vector<HostedCatalogAppStoreIdentity> appStoreIdentities;
    for (const auto& item : items) {
        const auto team = normalizedTeamIdentifier(item.teamIdentifier.value_or(""));
        const bool signedForIdentity =
            item.signingStatus == AppInventoryItem::SigningStatus::valid ||
            item.signingStatus == AppInventoryItem::SigningStatus::managed;
        if (signedForIdentity && team) {
            applicationIdentities.push_back({
                .bundleIdentifier = item.bundleIdentifier,
                .teamIdentifier = *team,
                .sourceVariant =
                    configuration_.releaseLineResolver
                        ? configuration_.releaseLineResolver(item, systemMajor, includesBeta)
                        : std::nullopt,
                .installedArchitectures = installedArchitectures(item),
            });
        }
        if (item.source == AppInventoryItem::Source::appStore &&
            isLookupIdentifier(item.bundleIdentifier)) {
            auto productID = configuration_.appStoreProductIDResolver
                                 ? configuration_.appStoreProductIDResolver(item)
                                 : std::nullopt;
            std::optional<std::string> platform;
            if (productID && configuration_.appStoreInstalledPlatformResolver &&
                configuration_.appStoreInstalledPlatformResolver(item) ==
                    AppStoreInstalledPlatform::iOSOnMac) {
                platform = std::string(iOSOnMacPlatform);
            }
            appStoreIdentities.push_back({
                .bundleIdentifier = item.bundleIdentifier,
                .productID = std::move(productID),
                .country = configuration_.appStoreCountryCode,
                .teamIdentifier = team,
                .platform = std::move(platform),
            });
        }
    }
    if (identifierSet.empty()) {
        return {};
    }
    const std::vector<std::string> identifiers(identifierSet.begin(), identifierSet.end());
    const HostedCatalogLookupBatches batches =
        makeLookupBatches(identifiers, mergedApplicationIdentities(applicationIdentities),
                          mergedAppStoreIdentities(appStoreIdentities), stop);
    return lookUpBatches(batches.batches,
                         refreshPolicy == CatalogMetadataRefreshPolicy::reloadIgnoringCache,
                         batches.oversizedIdentifiers, stop);
}

} // namespace veltrane
