#include "Veltrane/Catalog/CatalogMetadataCache.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/JSON.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using Policy = CatalogMetadataRefreshPolicy;

const Date start = TestClock::defaultStart;

URL url(const std::string& path) {
    return *URL::fromString("https://example.com/" + path);
}

std::string text(const Data& data) {
    return std::string(data.begin(), data.end());
}

// A loader that answers "<path>#<call number>", or what the test sets; counts its calls.
struct ScriptedLoader {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::optional<Data>> nextBody = std::make_shared<std::optional<Data>>();
    std::shared_ptr<std::atomic<bool>> fails = std::make_shared<std::atomic<bool>>(false);

    CatalogMetadataFetch fetch() const {
        return [*this](const URL& address, std::stop_token) {
            const int call = ++*calls;
            if (*fails) {
                throw URLError(URLError::Code::timedOut);
            }
            if (*nextBody) {
                return **nextBody;
            }
            return dataFromString(address.path() + "#" + std::to_string(call));
        };
    }
};

TEST(CatalogMetadataDataCache, ServesFreshEntriesAndReloadsOnRequest) {
    ScriptedLoader loader;
    CatalogMetadataDataCache cache(catalogMetadataMemoryTimeToLive, {}, loader.fetch());

    EXPECT_EQ(text(cache.data(url("a"), Policy::useCache, start)), "/a#1");
    EXPECT_EQ(text(cache.data(url("a"), Policy::useCache, start + 3599s)), "/a#1");
    EXPECT_EQ(loader.calls->load(), 1);
    // The hour counts from the call that stored the entry; at its end the entry is gone.
    EXPECT_EQ(text(cache.data(url("a"), Policy::useCache, start + 3600s)), "/a#2");

    EXPECT_EQ(text(cache.data(url("a"), Policy::reloadIgnoringCache, start + 3601s)), "/a#3");
    *loader.fails = true;
    EXPECT_THROW((void)cache.data(url("a"), Policy::reloadIgnoringCache, start + 3602s), URLError);
    EXPECT_EQ(text(cache.data(url("a"), Policy::useCache, start + 3603s)), "/a#3");
    EXPECT_EQ(cache.entryCount(), 1U);
}

TEST(CatalogMetadataDataCache, RefusesOversizedBodiesAndStopsWhenCancelled) {
    ScriptedLoader loader;
    CatalogMetadataDataCache cache(catalogMetadataMemoryTimeToLive, {}, loader.fetch());
    const auto limit = static_cast<std::size_t>(CatalogMetadataLimits{}.maximumResponseBytes);

    *loader.nextBody = Data(limit, 'x');
    EXPECT_EQ(cache.data(url("big"), Policy::useCache, start).size(), limit);
    *loader.nextBody = Data(limit + 1, 'y');
    try {
        (void)cache.data(url("big"), Policy::reloadIgnoringCache, start + 1s);
        ADD_FAILURE() << "an oversized body was stored";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::dataLengthExceedsMaximum);
    }
    EXPECT_EQ(cache.data(url("big"), Policy::useCache, start + 2s), Data(limit, 'x'));

    std::stop_source stop;
    stop.request_stop();
    *loader.nextBody = dataFromString("late");
    EXPECT_THROW((void)cache.data(url("late"), Policy::useCache, start, stop.get_token()),
                 CancellationError);
    EXPECT_EQ(cache.entryCount(), 1U);
}

TEST(CatalogMetadataDataCache, EvictsLeastRecentlyUsedThenByAddress) {
    ScriptedLoader loader;
    const CatalogMetadataLimits limits{.maximumCacheBytes = 1000, .maximumCacheEntries = 3};
    CatalogMetadataDataCache cache(catalogMetadataMemoryTimeToLive, limits, loader.fetch());

    (void)cache.data(url("b"), Policy::useCache, start);
    (void)cache.data(url("a"), Policy::useCache, start);
    (void)cache.data(url("c"), Policy::useCache, start + 1s);
    (void)cache.data(url("b"), Policy::useCache, start + 2s); // touches b
    (void)cache.data(url("d"), Policy::useCache, start + 3s); // a goes: oldest access
    EXPECT_EQ(loader.calls->load(), 4);
    (void)cache.data(url("b"), Policy::useCache, start + 4s);
    (void)cache.data(url("c"), Policy::useCache, start + 4s);
    (void)cache.data(url("d"), Policy::useCache, start + 4s);
    EXPECT_EQ(loader.calls->load(), 4);
    (void)cache.data(url("e"), Policy::useCache, start + 4s); // equal access: b sorts first
    (void)cache.data(url("e"), Policy::useCache, start + 5s);
    EXPECT_EQ(loader.calls->load(), 5);
    (void)cache.data(url("b"), Policy::useCache, start + 5s);
    EXPECT_EQ(loader.calls->load(), 6);

    // Bytes over the limit evict even below the entry count.
    *loader.nextBody = Data(600, 'z');
    (void)cache.data(url("big1"), Policy::useCache, start + 6s);
    (void)cache.data(url("big2"), Policy::useCache, start + 7s);
    EXPECT_EQ(cache.entryCount(), 1U);
    (void)cache.data(url("big2"), Policy::useCache, start + 8s);
    EXPECT_EQ(loader.calls->load(), 8);
}

TEST(CatalogMetadataDataCache, ConcurrentMissesEachLoadWithoutHoldingTheCache) {
    // Both loads must be inside the loader at once: a cache that held its lock while loading, or
    // merged the two misses, would leave the second caller outside.
    std::mutex mutex;
    std::condition_variable arrived;
    int inside = 0;
    std::atomic<int> calls{0};
    CatalogMetadataDataCache cache(
        catalogMetadataMemoryTimeToLive, {}, [&](const URL&, std::stop_token) {
            const int call = ++calls;
            std::unique_lock lock(mutex);
            ++inside;
            arrived.notify_all();
            const bool bothInside =
                arrived.wait_for(lock, std::chrono::seconds(60), [&] { return inside == 2; });
            return dataFromString(bothInside ? "load" + std::to_string(call) : "alone");
        });
    std::string first;
    std::thread other([&] { first = text(cache.data(url("a"), Policy::useCache, start)); });
    const std::string second = text(cache.data(url("a"), Policy::useCache, start));
    other.join();
    EXPECT_NE(first, "alone");
    EXPECT_NE(second, "alone");
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(cache.entryCount(), 1U);
}

struct DiskFixture {
    testing::Sandbox sandbox;
    std::filesystem::path file = sandbox / "Caches" / "GitHubReleaseCatalog.json";
    ScriptedLoader loader;

    CatalogGitHubReleaseDataCache cache(CatalogMetadataLimits limits = {}) const {
        return {file, catalogGitHubReleaseTimeToLive, limits, loader.fetch()};
    }

    void writeRecords(const CatalogGitHubReleaseDataCache::Records& records) const {
        JSON store = JSON::object();
        store["records"] = encodeToJSON(records);
        std::filesystem::create_directories(file.parent_path());
        writeFileAtomically(file, serializeJSON(store));
    }

    CatalogGitHubReleaseDataCache::Records recordsOnDisk() const {
        const JSON store = parseJSON(text(readFileBounded(file, 1 << 30)));
        return decodeFromJSON<CatalogGitHubReleaseDataCache::Records>(store.at("records"));
    }
};

TEST(CatalogGitHubReleaseDataCache, FreshForTwelveHoursKeptForFortyEight) {
    DiskFixture fixture;
    auto cache = fixture.cache();
    const URL recent = url("repos/acme/tool/releases/latest");
    const URL stale = url("repos/acme/old/releases/latest");
    fixture.writeRecords({{recent.absoluteString(), {start - 43200s, dataFromString("cached")}},
                          {stale.absoluteString(), {start - 172801s, dataFromString("old")}}});

    EXPECT_EQ(text(cache.data(recent, Policy::useCache, start)), "cached");
    EXPECT_EQ(fixture.loader.calls->load(), 0);
    EXPECT_EQ(text(cache.data(recent, Policy::useCache, start + 1us)),
              "/repos/acme/tool/releases/latest#1");
    EXPECT_EQ(text(cache.data(stale, Policy::useCache, start + 2us)),
              "/repos/acme/old/releases/latest#2");

    const auto records = fixture.recordsOnDisk();
    EXPECT_EQ(records.size(), 2U);
    EXPECT_EQ(records.at(stale.absoluteString()).cachedAt, start + 2us);
    EXPECT_EQ(text(records.at(recent.absoluteString()).data), "/repos/acme/tool/releases/latest#1");
}

TEST(CatalogGitHubReleaseDataCache, EmptyBodiesAndFailuresLeaveTheFileAlone) {
    DiskFixture fixture;
    auto cache = fixture.cache();
    const URL address = url("repos/acme/tool/releases");
    fixture.writeRecords({{address.absoluteString(), {start - 50000s, dataFromString("old")}}});
    const Data before = readFileBounded(fixture.file, 1 << 20);

    *fixture.loader.nextBody = Data{};
    EXPECT_TRUE(cache.data(address, Policy::useCache, start).empty());
    *fixture.loader.fails = true;
    EXPECT_THROW((void)cache.data(address, Policy::useCache, start), URLError);
    EXPECT_EQ(readFileBounded(fixture.file, 1 << 20), before);

    // A store that would make the file larger than the disk limit writes nothing, and the body
    // is still the answer.
    *fixture.loader.fails = false;
    *fixture.loader.nextBody = Data(200, 'n');
    auto small = fixture.cache({.maximumDiskBytes = static_cast<std::int64_t>(before.size()) + 10});
    EXPECT_EQ(small.data(address, Policy::reloadIgnoringCache, start), Data(200, 'n'));
    EXPECT_EQ(readFileBounded(fixture.file, 1 << 20), before);
}

TEST(CatalogGitHubReleaseDataCache, UntrustedFilesReadAsEmptyAndAreReplaced) {
    const URL address = url("repos/acme/tool/releases");
    const std::string key = address.absoluteString();
    struct Case {
        const char* name;
        std::function<void(DiskFixture&)> prepare;
    };
    const Case cases[] = {
        {"not JSON",
         [](DiskFixture& f) { f.sandbox.writeFile("Caches/GitHubReleaseCatalog.json", "{"); }},
        {"wrong shape",
         [](DiskFixture& f) {
             f.sandbox.writeFile("Caches/GitHubReleaseCatalog.json",
                                 R"({"records": {"x": {"cachedAt": "today", "data": ""}}})");
         }},
        {"a folder",
         [](DiskFixture& f) {
             (void)f.sandbox.makeDirectory("Caches/GitHubReleaseCatalog.json/x");
         }},
        {"from the future",
         [&](DiskFixture& f) {
             f.writeRecords({{key, {start + 3600s, dataFromString("planted")}},
                             {"https://example.com/other", {start + 1s, dataFromString("x")}}});
         }},
    };
    for (const auto& c : cases) {
        DiskFixture fixture;
        c.prepare(fixture);
        auto cache = fixture.cache();
        EXPECT_TRUE(cache.loadRecords(start).empty()) << c.name;
        EXPECT_EQ(text(cache.data(address, Policy::useCache, start)), "/repos/acme/tool/releases#1")
            << c.name;
        if (std::filesystem::is_regular_file(fixture.file)) {
            const auto records = fixture.recordsOnDisk();
            EXPECT_EQ(records.size(), 1U) << c.name;
            EXPECT_TRUE(records.contains(key)) << c.name;
        }
    }

    // A file over the disk limit is not read at all.
    DiskFixture fixture;
    fixture.writeRecords({{key, {start, dataFromString("cached")}}});
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(fixture.file));
    EXPECT_EQ(fixture.cache({.maximumDiskBytes = size}).loadRecords(start).size(), 1U);
    EXPECT_TRUE(fixture.cache({.maximumDiskBytes = size - 1}).loadRecords(start).empty());
}

TEST(CatalogGitHubReleaseDataCache, PruningKeepsTheNewestThatFit) {
    DiskFixture fixture;
    const CatalogMetadataLimits limits{
        .maximumResponseBytes = 100, .maximumCacheBytes = 250, .maximumCacheEntries = 3};
    auto cache = fixture.cache(limits);
    CatalogGitHubReleaseDataCache::Records records;
    records["https://example.com/too-big"] = {start, Data(101, 'x')};
    records["https://example.com/newest"] = {start - 1s, Data(100, 'a')};
    records["https://example.com/b-second"] = {start - 2s, Data(100, 'b')};
    records["https://example.com/a-second"] = {start - 2s, Data(100, 'c')};
    records["https://example.com/small"] = {start - 3s, Data(40, 'd')};
    records["https://example.com/smaller"] = {start - 4s, Data(10, 'e')};
    const auto kept = cache.pruneRecords(records, start);
    // a-second sorts before b-second at the same date and takes the room; a smaller, older record
    // still fits after the larger one was skipped; the third entry ends the walk.
    EXPECT_EQ(kept.size(), 3U);
    EXPECT_TRUE(kept.contains("https://example.com/newest"));
    EXPECT_TRUE(kept.contains("https://example.com/a-second"));
    EXPECT_TRUE(kept.contains("https://example.com/small"));

    CatalogGitHubReleaseDataCache::Records many;
    for (int index = 0; index < 300; ++index) {
        many["https://example.com/r" + std::to_string(index)] = {
            start - std::chrono::seconds(index), dataFromString("x")};
    }
    const auto standard = fixture.cache().pruneRecords(many, start);
    EXPECT_EQ(standard.size(), 250U);
    EXPECT_TRUE(standard.contains("https://example.com/r249"));
    EXPECT_FALSE(standard.contains("https://example.com/r250"));
}

TEST(CatalogGitHubReleaseDataCache, InstancesSharingTheFileKeepEachOthersRecords) {
    DiskFixture fixture;
    auto first = fixture.cache();
    auto second = fixture.cache();
    (void)first.data(url("repos/a/one"), Policy::useCache, start);
    (void)second.data(url("repos/b/two"), Policy::useCache, start + 1s);
    EXPECT_EQ(fixture.recordsOnDisk().size(), 2U);
    EXPECT_EQ(text(second.data(url("repos/a/one"), Policy::useCache, start + 2s)),
              "/repos/a/one#1");
    EXPECT_EQ(fixture.loader.calls->load(), 2);
}

TEST(CatalogGitHubReleaseDataCache, LivesDirectlyInTheCachesFolder) {
    UserLibraryFolders folders;
    folders.caches = "/home/someone/.cache";
    const FixedUserLibrary library(folders);
    EXPECT_EQ(gitHubReleaseCatalogCachePath(library),
              std::filesystem::path("/home/someone/.cache/GitHubReleaseCatalog.json"));
    EXPECT_EQ(gitHubReleaseCatalogCachePath(FixedUserLibrary(UserLibraryFolders{})), std::nullopt);
}

} // namespace
} // namespace veltrane
