#include "Veltrane/Model/ObsidianPluginInstallationIdentity.h"

#include <algorithm>

#include "Veltrane/Services/BundlePaths.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

namespace {

using Identity = ObsidianPluginInstallationIdentity;

std::string comparableBundleIdentifier(std::string_view bundleIdentifier) {
    return text::lowercased(text::trimmed(bundleIdentifier));
}

std::string standardizedFilePath(const std::string& path) {
    return URL::fileURL(path, false).standardized().path();
}

bool isLowerHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

bool isLegacyCatalogItemApplicationID(std::string_view applicationID) {
    if (!applicationID.starts_with(Identity::legacyApplicationIDPrefix)) {
        return false;
    }
    const auto digits = applicationID.substr(Identity::legacyApplicationIDPrefix.size());
    return digits.size() == Identity::legacyDigestLength &&
           std::all_of(digits.begin(), digits.end(), isLowerHexDigit);
}

std::optional<ObsidianPluginInstallationIdentity>
ObsidianPluginInstallationIdentity::make(const CatalogNestedItemIdentity& nestedItem) {
    if (nestedItem.adapter != CatalogInventoryAdapter::obsidian) {
        return std::nullopt;
    }
    return ObsidianPluginInstallationIdentity{
        .hostBundleIdentifier = nestedItem.hostBundleIdentifier,
        .hostTeamIdentifier = nestedItem.hostTeamIdentifier,
        .packageID = nestedItem.packageID,
        .scopePath = standardizedFilePath(nestedItem.scopePath),
        .installedPath = standardizedFilePath(nestedItem.installedPath),
    };
}

bool ObsidianPluginInstallationIdentity::matches(const InstallationMatchSubject& row,
                                                 std::string_view applicationID,
                                                 std::string_view bundleIdentifier) {
    if (comparableBundleIdentifier(row.bundleIdentifier) ==
            comparableBundleIdentifier(bundleIdentifier) &&
        normalizedApplicationBundleURL(row.applicationID) ==
            normalizedApplicationBundleURL(applicationID)) {
        return true;
    }
    // Records stored under an older-form id of the same Obsidian plug-in installation.
    if (!row.isCatalogNestedItem || !row.nestedItem ||
        row.nestedItem->adapter != CatalogInventoryAdapter::obsidian ||
        !isLegacyCatalogItemApplicationID(applicationID) || !row.nestedItem->legacyApplicationIDs) {
        return false;
    }
    const auto& legacy = *row.nestedItem->legacyApplicationIDs;
    if (std::find(legacy.begin(), legacy.end(), applicationID) == legacy.end()) {
        return false;
    }
    const auto digits = applicationID.substr(legacyApplicationIDPrefix.size());
    return bundleIdentifier.size() == legacyBundleIdentifierPrefix.size() + digits.size() &&
           bundleIdentifier.starts_with(legacyBundleIdentifierPrefix) &&
           bundleIdentifier.ends_with(digits);
}

} // namespace veltrane
