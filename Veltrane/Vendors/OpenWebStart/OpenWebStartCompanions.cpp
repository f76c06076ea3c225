#include "Veltrane/Vendors/OpenWebStart/OpenWebStartCompanions.h"

#include <algorithm>
#include <filesystem>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().lexically_normal().string();
}

std::string nameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

} // namespace

const OpenWebStartCompanionIdentity& openWebStartCompanionIdentity() {
    static const OpenWebStartCompanionIdentity identity{};
    return identity;
}

std::vector<AppInventoryItem>
removingOpenWebStartCompanions(std::vector<AppInventoryItem> items,
                               const OpenWebStartCompanionIdentity& identity) {
    if (!identity.isConfigured()) {
        return items;
    }
    std::vector<const AppInventoryItem*> launchers;
    for (const auto& item : items) {
        if (nameOf(item.path) == openWebStartLauncherBundleName) {
            launchers.push_back(&item);
        }
    }
    if (launchers.empty()) {
        return items;
    }
    const auto isCompanion = [&](const AppInventoryItem& item) {
        if (!identity.companionBundleIdentifiers.contains(
                text::lowercased(item.bundleIdentifier)) ||
            item.teamIdentifier != identity.teamIdentifier) {
            return false;
        }
        const auto folder = folderOf(item.path);
        return std::any_of(
            launchers.begin(), launchers.end(), [&](const AppInventoryItem* launcher) {
                return launcher != &item && folderOf(launcher->path) == folder &&
                       launcher->version == item.version && launcher->build == item.build &&
                       launcher->source == item.source;
            });
    };
    // Decide every item before any is moved: the launchers are read in place.
    std::vector<bool> companions;
    companions.reserve(items.size());
    for (const auto& item : items) {
        companions.push_back(isCompanion(item));
    }
    std::vector<AppInventoryItem> kept;
    kept.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (!companions[index]) {
            kept.push_back(std::move(items[index]));
        }
    }
    return kept;
}

} // namespace veltrane
