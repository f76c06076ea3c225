#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Sources/AppVersionComparator.h"

namespace veltrane {

namespace {

// The text a source writes when it could not read a version; never ordered against a real one.
constexpr std::string_view unknownVersionText = "Unknown";

} // namespace

bool AppInventoryItem::isNewerThanRecordedVersion(
    std::string_view recordedVersion, std::string_view recordedBuild,
    std::optional<AppVersionDisplayPolicy::VersionSource> recordedVersionSource) const {
    using VersionSource = AppVersionDisplayPolicy::VersionSource;
    if (recordedVersion.empty() || version.empty() || recordedVersion == unknownVersionText ||
        version == unknownVersionText) {
        return false;
    }
    if (isAdobeComponent()) {
        // A component's version may be read from different places of its bundle; versions read
        // from different places are not on one axis.
        const auto installedSource = installedVersionMetadata
                                         ? installedVersionMetadata->componentVersionSource
                                         : std::nullopt;
        if (recordedVersionSource.value_or(VersionSource::marketingVersion) !=
            installedSource.value_or(VersionSource::marketingVersion)) {
            return false;
        }
    }
    switch (AppVersionComparator::compare(version, recordedVersion)) {
    case ComparisonResult::orderedDescending:
        return true;
    case ComparisonResult::orderedAscending:
        return false;
    case ComparisonResult::orderedSame:
        break;
    }
    if (recordedBuild.empty() || build.empty()) {
        return false;
    }
    // Version-and-build parts first, numeric components when they cannot decide.
    const auto buildOrder = AppVersionComparator::basicCompare(build, recordedBuild);
    return buildOrder == ComparisonResult::orderedDescending;
}

} // namespace veltrane
