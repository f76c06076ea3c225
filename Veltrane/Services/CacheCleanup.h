#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Platform/UserLibrary.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The maintenance version last performed, and the one this build brings.
inline constexpr std::string_view cacheMaintenanceVersionKey = "cacheMaintenanceVersion";
inline constexpr std::string_view currentCacheMaintenanceVersion =
    "2026-06-20-compact-icon-cache-v1";
// Read only: whether downloaded installers are kept after installing (absent: false).
inline constexpr std::string_view keepDownloadedInstallersAfterInstallKey =
    "keepDownloadedInstallersAfterInstall";

// What a cleanup removed and what it could not remove, in target order. Targets that did not
// exist are in neither list.
struct VeltraneCacheCleanupResult {
    std::vector<URL> removedURLs;
    std::vector<URL> failedURLs;

    bool operator==(const VeltraneCacheCleanupResult&) const = default;
};

// The file operations a cleanup uses; tests replace them to show failures.
struct CacheFileManager {
    // Whether anything (a symbolic link included) is at the path.
    std::function<bool(const std::filesystem::path&)> itemExists;
    // Removes the item, a folder with its contents, without following symbolic links; false when
    // it could not.
    std::function<bool(const std::filesystem::path&)> removeItem;

    [[nodiscard]] static CacheFileManager standard();
};

// "<Caches>/Veltrane/ApplicationIcons/", the icon cache's disk store.
[[nodiscard]] URL applicationIconCacheDirectoryURL(const UserLibrary& library);

// Deletes the icon cache folder when it exists.
[[nodiscard]] VeltraneCacheCleanupResult
removeApplicationIconCache(const UserLibrary& library,
                           const CacheFileManager& files = CacheFileManager::standard());

// The running bundle identifier, the product's default identifier and the older one, in that
// order, without empty ones.
[[nodiscard]] std::vector<std::string>
cacheCleanupBundleIdentifiers(std::string_view bundleIdentifier);

// The ordered targets: the application cache folder; the four catalog cache files (when
// included); the downloaded updates folder (when included); and the caches folder, HTTP storage
// folder and cookies file of each other identifier. The running identifier's own caches and HTTP
// storage are never targets, nor is an identifier that is not a plain file name.
[[nodiscard]] std::vector<URL> cacheCleanupTargets(const UserLibrary& library,
                                                   std::string_view bundleIdentifier,
                                                   bool includeDownloadedUpdates,
                                                   bool includeCatalogCaches);

// The list without repeats, comparing standardized file paths; the first of each is kept.
[[nodiscard]] std::vector<URL> uniqueFileURLs(const std::vector<URL>& urls);

// Deletes each existing target, collecting what was removed and what failed. Never throws.
[[nodiscard]] VeltraneCacheCleanupResult
removeCacheTargets(const std::vector<URL>& targets,
                   const CacheFileManager& files = CacheFileManager::standard());

// Clears the URL cache of cached responses. Our HTTP client keeps no response cache, so the
// default does nothing; the parameter keeps the step visible where a cache is added.
using URLCacheClearing = std::function<void()>;

// The one-time maintenance after an update that brings a new maintenance version: clears the URL
// cache, removes the caches (the downloaded updates too unless installers are kept, the catalog
// caches included) and stores the version, also when some targets failed. Returns an empty result
// when the version was already performed.
VeltraneCacheCleanupResult
performCacheMaintenanceIfNeeded(UserDefaults& defaults, const UserLibrary& library,
                                std::string_view bundleIdentifier,
                                const CacheFileManager& files = CacheFileManager::standard(),
                                const URLCacheClearing& clearURLCache = {});

// The cache clearing the user asks for: clears the URL cache and removes the caches (the
// downloaded updates too unless installers are kept; the catalog caches stay).
VeltraneCacheCleanupResult
clearCachesOnRequest(const UserDefaultsReader& defaults, const UserLibrary& library,
                     std::string_view bundleIdentifier,
                     const CacheFileManager& files = CacheFileManager::standard(),
                     const URLCacheClearing& clearURLCache = {});

} // namespace veltrane
