#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/CacheCleanup.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using veltrane::testing::Sandbox;

class CacheCleanupTest : public ::testing::Test {
protected:
    Sandbox sandbox;
    TemporaryUserLibrary library{sandbox.path()};
    std::unique_ptr<UserDefaults> defaults = UserDefaults::inMemory();

    std::vector<std::string> relative(const std::vector<URL>& urls) const {
        std::vector<std::string> paths;
        const std::string root = URL::fileURL(sandbox.path(), true).absoluteString();
        for (const auto& url : urls) {
            const std::string& text = url.absoluteString();
            paths.push_back(text.starts_with(root) ? text.substr(root.size()) : text);
        }
        return paths;
    }
};

TEST_F(CacheCleanupTest, TargetsForTheDefaultIdentifier) {
    EXPECT_EQ(
        relative(cacheCleanupTargets(library, "com.zantiva-technologies.veltrane", true, true)),
        (std::vector<std::string>{
            "Caches/Veltrane/",
            "Caches/AppStoreLookupCatalog.json",
            "Caches/HomebrewCaskCatalog.json",
            "Caches/HomebrewCaskCatalog.meta.json",
            "Caches/GitHubReleaseCatalog.json",
            "Application%20Support/Veltrane/Updates/",
            "Caches/com.veltrane.Veltrane/",
            "HTTPStorages/com.veltrane.Veltrane/",
            "HTTPStorages/com.veltrane.Veltrane.binarycookies",
        }));
}

TEST_F(CacheCleanupTest, TargetsForAnotherIdentifier) {
    EXPECT_EQ(relative(cacheCleanupTargets(library, "com.zantiva-technologies.veltrane.staging",
                                           false, false)),
              (std::vector<std::string>{
                  "Caches/Veltrane/",
                  "Caches/com.zantiva-technologies.veltrane/",
                  "HTTPStorages/com.zantiva-technologies.veltrane/",
                  "HTTPStorages/com.zantiva-technologies.veltrane.binarycookies",
                  "Caches/com.veltrane.Veltrane/",
                  "HTTPStorages/com.veltrane.Veltrane/",
                  "HTTPStorages/com.veltrane.Veltrane.binarycookies",
              }));
    EXPECT_EQ(
        cacheCleanupBundleIdentifiers(""),
        (std::vector<std::string>{"com.zantiva-technologies.veltrane", "com.veltrane.Veltrane"}));
}

TEST_F(CacheCleanupTest, UniqueFileURLsCompareStandardizedPaths) {
    const auto a = URL::fileURL("/tmp/x/Caches/", true);
    const auto b = *URL::fromString("file:///tmp/x/./Caches");
    const auto c = URL::fileURL("/tmp/y", false);
    EXPECT_EQ(uniqueFileURLs({a, c, b, c}), (std::vector<URL>{a, c}));
}

TEST_F(CacheCleanupTest, MaintenanceRunsOncePerVersionAndRecordsFailures) {
    sandbox.writeFile("Caches/Veltrane/ApplicationIcons/a.png", "x");
    sandbox.writeFile("Caches/HomebrewCaskCatalog.json", "{}");
    sandbox.writeFile("Application Support/Veltrane/Updates/App.dmg", "x");
    sandbox.writeFile("HTTPStorages/com.veltrane.Veltrane.binarycookies", "x");

    int urlCacheClears = 0;
    CacheFileManager files = CacheFileManager::standard();
    const auto standardRemove = files.removeItem;
    files.removeItem = [&](const std::filesystem::path& path) {
        // A file that cannot be deleted.
        return path.filename() == "com.veltrane.Veltrane.binarycookies" ? false
                                                                        : standardRemove(path);
    };
    const auto result = performCacheMaintenanceIfNeeded(
        *defaults, library, "com.zantiva-technologies.veltrane", files, [&] { ++urlCacheClears; });
    EXPECT_EQ(relative(result.removedURLs),
              (std::vector<std::string>{"Caches/Veltrane/", "Caches/HomebrewCaskCatalog.json",
                                        "Application%20Support/Veltrane/Updates/"}));
    EXPECT_EQ(relative(result.failedURLs),
              (std::vector<std::string>{"HTTPStorages/com.veltrane.Veltrane.binarycookies"}));
    EXPECT_FALSE(std::filesystem::exists(sandbox / "Caches/Veltrane"));
    EXPECT_FALSE(std::filesystem::exists(sandbox / "Application Support/Veltrane/Updates"));
    EXPECT_EQ(urlCacheClears, 1);
    EXPECT_EQ(defaults->stringForKey(cacheMaintenanceVersionKey),
              std::string(currentCacheMaintenanceVersion));

    sandbox.writeFile("Caches/Veltrane/again.txt", "x");
    EXPECT_EQ(
        performCacheMaintenanceIfNeeded(*defaults, library, "x", files, [&] { ++urlCacheClears; }),
        VeltraneCacheCleanupResult{});
    EXPECT_TRUE(std::filesystem::exists(sandbox / "Caches/Veltrane/again.txt"));
    EXPECT_EQ(urlCacheClears, 1);
}

TEST_F(CacheCleanupTest, KeptInstallersStay) {
    sandbox.writeFile("Application Support/Veltrane/Updates/App.dmg", "x");
    defaults->set(keepDownloadedInstallersAfterInstallKey, true);
    static_cast<void>(performCacheMaintenanceIfNeeded(*defaults, library, "x"));
    EXPECT_TRUE(std::filesystem::exists(sandbox / "Application Support/Veltrane/Updates/App.dmg"));

    defaults->set(keepDownloadedInstallersAfterInstallKey, false);
    sandbox.writeFile("Caches/GitHubReleaseCatalog.json", "x");
    const auto cleared = clearCachesOnRequest(*defaults, library, "x");
    EXPECT_EQ(relative(cleared.removedURLs),
              (std::vector<std::string>{"Application%20Support/Veltrane/Updates/"}));
    // Manual clearing keeps the catalog caches.
    EXPECT_TRUE(std::filesystem::exists(sandbox / "Caches/GitHubReleaseCatalog.json"));
}

TEST_F(CacheCleanupTest, IconCacheRemoval) {
    EXPECT_EQ(removeApplicationIconCache(library), VeltraneCacheCleanupResult{});
    sandbox.writeFile("Caches/Veltrane/ApplicationIcons/a.png", "x");
    sandbox.writeFile("Caches/Veltrane/keep.txt", "x");
    const auto result = removeApplicationIconCache(library);
    EXPECT_EQ(result.removedURLs, (std::vector<URL>{applicationIconCacheDirectoryURL(library)}));
    EXPECT_TRUE(std::filesystem::exists(sandbox / "Caches/Veltrane/keep.txt"));
}

TEST_F(CacheCleanupTest, SymbolicLinksAreRemovedNotFollowed) {
    const auto outside = sandbox.writeFile("outside/precious.txt", "x");
    std::filesystem::create_directory_symlink(outside.parent_path(), sandbox / "Caches/Veltrane");
    const auto result = removeCacheTargets({URL::fileURL(sandbox / "Caches/Veltrane", true)});
    EXPECT_EQ(result.removedURLs.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(outside));
}

} // namespace
} // namespace veltrane
