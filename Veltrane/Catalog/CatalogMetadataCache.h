#pragma once

// The two caches every curated metadata read goes through: response bodies in memory for an
// hour, and GitHub REST responses in one file in the user's Caches folder, fresh for twelve hours
// and kept for forty-eight. Neither interprets the bytes it keeps. Concurrent misses for one URL
// are not merged: each calls the loader and the last to finish leaves its copy.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Platform/UserLibrary.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

struct CatalogMetadataLimits {
    // The largest body accepted from the loader, and the largest record kept on disk.
    std::int64_t maximumResponseBytes = 16'777'216;
    // The largest sum of bodies one cache keeps.
    std::int64_t maximumCacheBytes = 67'108'864;
    // The most entries (memory) or records (disk) one cache keeps.
    std::int64_t maximumCacheEntries = 250;
    // The largest cache file read, and the largest encoded file written.
    std::int64_t maximumDiskBytes = 100'663'296;

    bool operator==(const CatalogMetadataLimits&) const = default;
};

inline constexpr std::chrono::seconds catalogMetadataMemoryTimeToLive{3600};
inline constexpr std::chrono::seconds catalogGitHubReleaseTimeToLive{43200};
// Records older than four lifetimes are dropped from the file.
inline constexpr int catalogGitHubReleaseRetentionFactor = 4;
inline constexpr std::string_view gitHubReleaseCatalogFileName = "GitHubReleaseCatalog.json";

// The GitHub answers file, directly in the user's Caches folder; none when there is no such
// folder.
[[nodiscard]] std::optional<std::filesystem::path>
gitHubReleaseCatalogCachePath(const UserLibrary& library);

// Response bodies by URL, each fresh for `timeToLive` from the start of the call that stored it;
// least recently used entries go first when the limits are reached. Thread-safe; the lock is not
// held while the loader runs.
class CatalogMetadataDataCache {
public:
    CatalogMetadataDataCache(std::chrono::microseconds timeToLive, CatalogMetadataLimits limits,
                             CatalogMetadataFetch dataLoader);
    CatalogMetadataDataCache(const CatalogMetadataDataCache&) = delete;
    CatalogMetadataDataCache& operator=(const CatalogMetadataDataCache&) = delete;

    // The stored body under `useCache` while it is fresh at `now`; otherwise the loader's body,
    // stored. Throws what the loader throws (the cache unchanged), CancellationError when `stop`
    // was requested while loading, and URLError (dataLengthExceedsMaximum) for a body over the
    // response limit (nothing stored).
    [[nodiscard]] Data data(const URL& url, CatalogMetadataRefreshPolicy refreshPolicy, Date now,
                            std::stop_token stop = {});

    [[nodiscard]] std::size_t entryCount() const;

private:
    struct Entry {
        Data data;
        Date expiresAt;
        Date lastAccess;
    };

    void evictLocked();

    const std::chrono::microseconds timeToLive_;
    const CatalogMetadataLimits limits_;
    const CatalogMetadataFetch dataLoader_;
    mutable std::mutex mutex_;
    std::unordered_map<URL, Entry> entriesByURL_;
};

// GitHub REST answers kept in one JSON file across launches. Every call reads the file again, so
// instances of several providers share it; a store re-reads it just before replacing it
// atomically. A file that cannot be read or decoded, is over the disk limit, or holds records
// dated after `now` is not trusted: such records count as absent, and the next store replaces the
// file with what is valid.
class CatalogGitHubReleaseDataCache {
public:
    struct Record {
        Date cachedAt;
        Data data;

        bool operator==(const Record&) const = default;
    };
    using Records = std::map<std::string, Record>;

    CatalogGitHubReleaseDataCache(std::filesystem::path cacheFile,
                                  std::chrono::microseconds timeToLive,
                                  CatalogMetadataLimits limits, CatalogMetadataFetch dataLoader);
    CatalogGitHubReleaseDataCache(const CatalogGitHubReleaseDataCache&) = delete;
    CatalogGitHubReleaseDataCache& operator=(const CatalogGitHubReleaseDataCache&) = delete;

    // The stored body under `useCache` while it is at most `timeToLive` old at `now`; otherwise
    // the loader's body, stored when it is not empty (a failed write is dropped: the body is
    // returned all the same). Errors as for the memory cache; an expired record is never a
    // fallback for a failed load.
    [[nodiscard]] Data data(const URL& url, CatalogMetadataRefreshPolicy refreshPolicy, Date now,
                            std::stop_token stop = {});

    // The valid records of the file at `now`, pruned to the limits.
    [[nodiscard]] Records loadRecords(Date now) const;
    // Keeps records of 1 byte up to the response limit, not dated after `now` and at most four
    // lifetimes old; then the newest that fit into the entry and byte limits.
    [[nodiscard]] Records pruneRecords(Records records, Date now) const;

    [[nodiscard]] const std::filesystem::path& cacheFile() const { return cacheFile_; }

private:
    void saveRecords(Records records) const;

    const std::filesystem::path cacheFile_;
    const std::chrono::microseconds timeToLive_;
    const CatalogMetadataLimits limits_;
    const CatalogMetadataFetch dataLoader_;
    mutable std::mutex fileMutex_;
};

// A record as the file keeps it: "cachedAt" (seconds since 2001) and "data" (Base64), both
// required.
void encodeJSON(JSONWriter& writer, const CatalogGitHubReleaseDataCache::Record& record);
[[nodiscard]] CatalogGitHubReleaseDataCache::Record
decodeJSON(const JSONReader& reader, std::type_identity<CatalogGitHubReleaseDataCache::Record>);

} // namespace veltrane
