#include "Veltrane/Updates/SystemSoftwareRules.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::size_t commandLineToolsBuildStampLength = 10;

std::vector<std::string_view> periodSeparatedComponents(std::string_view text) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (true) {
        const std::size_t period = text.find('.', start);
        if (period == std::string_view::npos) {
            components.push_back(text.substr(start));
            return components;
        }
        components.push_back(text.substr(start, period - start));
        start = period + 1;
    }
}

bool isASCIIDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool isAppleSystemApplication(const AppInventoryItem& item) {
    return item.bundleIdentifier == macOSSystemBundleIdentifier ||
           item.path == softwareUpdateApplicationPath || item.path == systemVersionPropertyListPath;
}

bool macOSInstalledVersionReachesOffer(const AppInventoryItem& item,
                                       std::string_view installedVersion,
                                       std::string_view installedBuild) {
    if (item.bundleIdentifier != macOSSystemBundleIdentifier) {
        return false;
    }
    const std::string offeredVersion = text::trimmed(item.latestVersion.value_or(""));
    if (offeredVersion.empty()) {
        return false;
    }
    switch (AppVersionComparator::compare(installedVersion, offeredVersion)) {
    case ComparisonResult::orderedDescending:
        return true;
    case ComparisonResult::orderedAscending:
        return false;
    case ComparisonResult::orderedSame:
        break;
    }
    const std::string offeredBuild = text::trimmed(item.latestBuild.value_or(""));
    const std::string installed = text::trimmed(installedBuild);
    return !offeredBuild.empty() && !installed.empty() && offeredBuild == installed;
}

bool appleSystemItemHasUpdate(const AppInventoryItem& item) {
    if (item.bundleIdentifier == macOSSystemBundleIdentifier &&
        !text::trimmed(item.latestVersion.value_or("")).empty()) {
        return !macOSInstalledVersionReachesOffer(item, item.version, item.build);
    }
    return item.updateStatus == AppInventoryItem::UpdateStatus::updateAvailable;
}

std::optional<std::pair<std::string, std::string>> macOSVersionPair(const AppInventoryItem& item) {
    if (!isAppleSystemApplication(item)) {
        return std::nullopt;
    }
    const std::string offeredVersion = text::trimmed(item.latestVersion.value_or(""));
    if (offeredVersion.empty() || AppVersionComparator::compare(item.version, offeredVersion) !=
                                      ComparisonResult::orderedSame) {
        return std::nullopt;
    }
    const std::string installedBuild = text::trimmed(item.build);
    const std::string offeredBuild = text::trimmed(item.latestBuild.value_or(""));
    if (installedBuild.empty() || offeredBuild.empty() || installedBuild == offeredBuild) {
        return std::nullopt;
    }
    return std::pair{item.version + " (" + installedBuild + ")",
                     offeredVersion + " (" + offeredBuild + ")"};
}

bool isXcodeCommandLineToolsItem(const AppInventoryItem& item) {
    if (!item.catalogUpdatePolicy || !item.catalogUpdatePolicy->nestedItem) {
        return false;
    }
    const CatalogNestedItemIdentity& nested = *item.catalogUpdatePolicy->nestedItem;
    return nested.adapter == CatalogInventoryAdapter::xcode &&
           nested.packageID == commandLineToolsPackageIdentifier &&
           nested.installedPath == commandLineToolsInstalledPath;
}

std::string commandLineToolsDisplayVersion(std::string_view version) {
    const std::vector<std::string_view> components = periodSeparatedComponents(version);
    if (components.size() < 5 || components.size() > 6 ||
        !std::all_of(components.begin(), components.end(), isASCIIDigits) ||
        components.back().size() != commandLineToolsBuildStampLength) {
        return std::string(version);
    }
    std::string display(components[0]);
    display += '.';
    display += components[1];
    if (components[2] != "0") {
        display += '.';
        display += components[2];
    }
    return display;
}

AppInventoryItem applyCommandLineToolsUpdateCheck(const MacOSSoftwareUpdateCheckResult& /*result*/,
                                                  const AppInventoryItem& item,
                                                  bool /*includesBetaUpdates*/, Date /*now*/) {
    return item;
}

} // namespace veltrane
