#include "Veltrane/Services/CacheCleanup.h"

#include <array>
#include <set>
#include <system_error>

#include "Veltrane/Platform/MainBundle.h"

namespace veltrane {

namespace {

constexpr std::string_view productFolderName = "Veltrane";
constexpr std::string_view iconCacheFolderName = "ApplicationIcons";
constexpr std::string_view downloadedUpdatesFolderName = "Updates";
constexpr std::string_view defaultBundleIdentifier = "com.zantiva-technologies.veltrane";
constexpr std::string_view olderBundleIdentifier = "com.veltrane.Veltrane";
constexpr std::array<std::string_view, 4> catalogCacheFileNames = {
    "AppStoreLookupCatalog.json", "HomebrewCaskCatalog.json", "HomebrewCaskCatalog.meta.json",
    "GitHubReleaseCatalog.json"};

URL folderURL(const std::filesystem::path& path) {
    return URL::fileURL(path, true);
}

URL fileURL(const std::filesystem::path& path) {
    return URL::fileURL(path, false);
}

} // namespace

CacheFileManager CacheFileManager::standard() {
    return CacheFileManager{
        .itemExists =
            [](const std::filesystem::path& path) {
                std::error_code error;
                const auto status = std::filesystem::symlink_status(path, error);
                return !error && status.type() != std::filesystem::file_type::not_found;
            },
        .removeItem =
            [](const std::filesystem::path& path) {
                std::error_code error;
                std::filesystem::remove_all(path, error);
                return !error;
            },
    };
}

URL applicationIconCacheDirectoryURL(const UserLibrary& library) {
    return folderURL(library.caches() / productFolderName / iconCacheFolderName);
}

VeltraneCacheCleanupResult removeApplicationIconCache(const UserLibrary& library,
                                                      const CacheFileManager& files) {
    return removeCacheTargets({applicationIconCacheDirectoryURL(library)}, files);
}

std::vector<std::string> cacheCleanupBundleIdentifiers(std::string_view bundleIdentifier) {
    std::vector<std::string> identifiers;
    for (const auto identifier :
         {bundleIdentifier, defaultBundleIdentifier, olderBundleIdentifier}) {
        if (!identifier.empty()) {
            identifiers.emplace_back(identifier);
        }
    }
    return identifiers;
}

std::vector<URL> cacheCleanupTargets(const UserLibrary& library, std::string_view bundleIdentifier,
                                     bool includeDownloadedUpdates, bool includeCatalogCaches) {
    std::vector<URL> targets;
    targets.push_back(folderURL(library.caches() / productFolderName));
    if (includeCatalogCaches) {
        for (const auto name : catalogCacheFileNames) {
            targets.push_back(fileURL(library.caches() / name));
        }
    }
    if (includeDownloadedUpdates) {
        targets.push_back(folderURL(library.applicationSupport() / productFolderName /
                                    downloadedUpdatesFolderName));
    }
    for (const auto& identifier : cacheCleanupBundleIdentifiers(bundleIdentifier)) {
        // An identifier that is not a plain name could reach outside the cache folders; a
        // recursive removal must never be aimed there.
        if (identifier == bundleIdentifier || !isPlainFileName(identifier)) {
            continue;
        }
        targets.push_back(folderURL(library.caches() / identifier));
        targets.push_back(folderURL(library.httpStorages() / identifier));
        targets.push_back(fileURL(library.httpStorages() / (identifier + ".binarycookies")));
    }
    return uniqueFileURLs(targets);
}

std::vector<URL> uniqueFileURLs(const std::vector<URL>& urls) {
    std::vector<URL> unique;
    std::set<std::string> seen;
    for (const auto& url : urls) {
        if (seen.insert(url.standardized().path()).second) {
            unique.push_back(url);
        }
    }
    return unique;
}

VeltraneCacheCleanupResult removeCacheTargets(const std::vector<URL>& targets,
                                              const CacheFileManager& files) {
    VeltraneCacheCleanupResult result;
    for (const auto& target : targets) {
        const std::filesystem::path path = target.fileSystemPath();
        if (!files.itemExists(path)) {
            continue;
        }
        if (files.removeItem(path)) {
            result.removedURLs.push_back(target);
        } else {
            result.failedURLs.push_back(target);
        }
    }
    return result;
}

VeltraneCacheCleanupResult performCacheMaintenanceIfNeeded(UserDefaults& defaults,
                                                           const UserLibrary& library,
                                                           std::string_view bundleIdentifier,
                                                           const CacheFileManager& files,
                                                           const URLCacheClearing& clearURLCache) {
    if (defaults.stringForKey(cacheMaintenanceVersionKey) ==
        std::string(currentCacheMaintenanceVersion)) {
        return {};
    }
    const bool keepInstallers = defaults.boolForKey(keepDownloadedInstallersAfterInstallKey);
    if (clearURLCache) {
        clearURLCache();
    }
    VeltraneCacheCleanupResult result = removeCacheTargets(
        cacheCleanupTargets(library, bundleIdentifier, !keepInstallers, true), files);
    defaults.set(cacheMaintenanceVersionKey, std::string(currentCacheMaintenanceVersion));
    defaults.synchronize();
    return result;
}

VeltraneCacheCleanupResult clearCachesOnRequest(const UserDefaultsReader& defaults,
                                                const UserLibrary& library,
                                                std::string_view bundleIdentifier,
                                                const CacheFileManager& files,
                                                const URLCacheClearing& clearURLCache) {
    const bool keepInstallers = defaults.boolForKey(keepDownloadedInstallersAfterInstallKey);
    if (clearURLCache) {
        clearURLCache();
    }
    return removeCacheTargets(
        cacheCleanupTargets(library, bundleIdentifier, !keepInstallers, false), files);
}

} // namespace veltrane
