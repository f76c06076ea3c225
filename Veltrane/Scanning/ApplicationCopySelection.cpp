#include "Veltrane/Scanning/ApplicationCopySelection.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// One product in one place; copies with equal identities may supersede each other.
using Identity =
    std::tuple<std::string, std::string, std::string, std::string, AppInventoryItem::Source,
               AppReleaseChannel, std::string, std::vector<std::string>, std::string>;

const Regex& dottedNumber() {
    static const Regex pattern(R"(^\d+(?:\.\d+)*$)");
    return pattern;
}

bool hasComparableVersion(const std::string& version) {
    if (dottedNumber().matches(version)) {
        return true;
    }
    const auto parsed = SemanticAppVersionParseCache::shared().parsedVersion(version);
    return parsed && SemanticAppVersion::hasRecognizedLabels(*parsed);
}

bool isEligible(const AppInventoryItem& item) {
    return item.signingStatus == AppInventoryItem::SigningStatus::valid &&
           !item.architectures.empty() && item.teamIdentifier && !item.teamIdentifier->empty() &&
           hasComparableVersion(item.version) && item.path.ends_with(".app");
}

Identity identityOf(const AppInventoryItem& item) {
    auto architectures = item.architectures;
    std::sort(architectures.begin(), architectures.end());
    const std::string folder =
        URL::fileURL(item.path, false).deletingLastPathComponent().standardized().path();
    return {folder,
            text::lowercased(item.bundleIdentifier),
            item.teamIdentifier.value_or(""),
            item.name,
            item.source,
            item.effectiveInstalledVersionMetadata().releaseChannel,
            item.appcastURL ? item.appcastURL->absoluteString() : std::string(),
            std::move(architectures),
            item.homebrewCaskToken.value_or("")};
}

// Whether `newer` supersedes `older` (same identity assumed).
bool supersedes(const AppInventoryItem& newer, const AppInventoryItem& older) {
    const auto byVersion = AppVersionComparator::compare(newer.version, older.version);
    if (byVersion == ComparisonResult::orderedDescending) {
        return true;
    }
    if (byVersion != ComparisonResult::orderedSame || !dottedNumber().matches(newer.build) ||
        !dottedNumber().matches(older.build)) {
        return false;
    }
    const auto byBuild =
        AppVersionComparator::compareVersionAndBuildParts(newer.build, older.build)
            .value_or(AppVersionComparator::compareNumericComponents(newer.build, older.build));
    return byBuild == ComparisonResult::orderedDescending;
}

} // namespace

std::vector<AppInventoryItem>
ApplicationCopySelection::removingSupersededCopies(std::vector<AppInventoryItem> items) {
    std::map<Identity, std::vector<std::size_t>> groups;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (isEligible(items[index])) {
            groups[identityOf(items[index])].push_back(index);
        }
    }
    std::set<std::string> supersededIDs;
    for (const auto& [identity, members] : groups) {
        if (members.size() < 2) {
            continue;
        }
        for (const auto candidate : members) {
            const auto& older = items[candidate];
            if (older.isRunning) {
                continue;
            }
            for (const auto other : members) {
                if (other != candidate && supersedes(items[other], older)) {
                    supersededIDs.insert(older.id);
                    break;
                }
            }
        }
    }
    if (supersededIDs.empty()) {
        return items;
    }
    std::erase_if(items,
                  [&](const AppInventoryItem& item) { return supersededIDs.contains(item.id); });
    return items;
}

} // namespace veltrane
