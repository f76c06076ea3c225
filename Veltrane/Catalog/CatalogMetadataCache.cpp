#include "Veltrane/Catalog/CatalogMetadataCache.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Veltrane/Catalog/CatalogFileReading.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

namespace {

struct GitHubReleaseStore {
    CatalogGitHubReleaseDataCache::Records records;
};

void checkResponseSize(const Data& body, const CatalogMetadataLimits& limits) {
    if (static_cast<std::int64_t>(body.size()) > limits.maximumResponseBytes) {
        throw URLError(URLError::Code::dataLengthExceedsMaximum);
    }
}

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw CancellationError();
    }
}

} // namespace

void encodeJSON(JSONWriter& writer, const CatalogGitHubReleaseDataCache::Record& record) {
    writer.field("cachedAt", record.cachedAt);
    writer.field("data", record.data);
}

CatalogGitHubReleaseDataCache::Record
decodeJSON(const JSONReader& reader, std::type_identity<CatalogGitHubReleaseDataCache::Record>) {
    return {.cachedAt = reader.field<Date>("cachedAt"), .data = reader.field<Data>("data")};
}

namespace {

void encodeJSON(JSONWriter& writer, const GitHubReleaseStore& store) {
    writer.field("records", store.records);
}

GitHubReleaseStore decodeJSON(const JSONReader& reader, std::type_identity<GitHubReleaseStore>) {
    return {.records = reader.field<CatalogGitHubReleaseDataCache::Records>("records")};
}

} // namespace

std::optional<std::filesystem::path> gitHubReleaseCatalogCachePath(const UserLibrary& library) {
    const std::filesystem::path caches = library.caches();
    if (caches.empty()) {
        return std::nullopt;
    }
    return caches / gitHubReleaseCatalogFileName;
}

CatalogMetadataDataCache::CatalogMetadataDataCache(std::chrono::microseconds timeToLive,
                                                   CatalogMetadataLimits limits,
                                                   CatalogMetadataFetch dataLoader)
    : timeToLive_(timeToLive)
    , limits_(limits)
    , dataLoader_(std::move(dataLoader)) {}

Data CatalogMetadataDataCache::data(const URL& url, CatalogMetadataRefreshPolicy refreshPolicy,
                                    Date now, std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        std::erase_if(entriesByURL_,
                      [&](const auto& item) { return item.second.expiresAt <= now; });
        if (refreshPolicy == CatalogMetadataRefreshPolicy::useCache) {
            if (const auto found = entriesByURL_.find(url); found != entriesByURL_.end()) {
                found->second.lastAccess = now;
                return found->second.data;
            }
        }
    }
    Data body = dataLoader_(url, stop);
    throwIfStopped(stop);
    checkResponseSize(body, limits_);
    std::lock_guard lock(mutex_);
    entriesByURL_.insert_or_assign(url, Entry{body, now + timeToLive_, now});
    evictLocked();
    return body;
}

std::size_t CatalogMetadataDataCache::entryCount() const {
    std::lock_guard lock(mutex_);
    return entriesByURL_.size();
}

void CatalogMetadataDataCache::evictLocked() {
    std::int64_t totalBytes = 0;
    std::vector<std::pair<Date, const URL*>> order;
    order.reserve(entriesByURL_.size());
    for (const auto& [url, entry] : entriesByURL_) {
        totalBytes += static_cast<std::int64_t>(entry.data.size());
        order.emplace_back(entry.lastAccess, &url);
    }
    const auto withinLimits = [&] {
        return static_cast<std::int64_t>(entriesByURL_.size()) <= limits_.maximumCacheEntries &&
               totalBytes <= limits_.maximumCacheBytes;
    };
    if (withinLimits()) {
        return;
    }
    std::ranges::sort(order, [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return a.second->absoluteString() < b.second->absoluteString();
    });
    // Erasing one entry leaves the keys of the others where they are.
    for (const auto& [lastAccess, url] : order) {
        if (withinLimits()) {
            break;
        }
        const auto found = entriesByURL_.find(*url);
        totalBytes -= static_cast<std::int64_t>(found->second.data.size());
        entriesByURL_.erase(found);
    }
}

CatalogGitHubReleaseDataCache::CatalogGitHubReleaseDataCache(std::filesystem::path cacheFile,
                                                             std::chrono::microseconds timeToLive,
                                                             CatalogMetadataLimits limits,
                                                             CatalogMetadataFetch dataLoader)
    : cacheFile_(std::move(cacheFile))
    , timeToLive_(timeToLive)
    , limits_(limits)
    , dataLoader_(std::move(dataLoader)) {}

Data CatalogGitHubReleaseDataCache::data(const URL& url, CatalogMetadataRefreshPolicy refreshPolicy,
                                         Date now, std::stop_token stop) {
    const std::string& key = url.absoluteString();
    if (refreshPolicy == CatalogMetadataRefreshPolicy::useCache) {
        std::lock_guard lock(fileMutex_);
        Records records = loadRecords(now);
        if (const auto found = records.find(key);
            found != records.end() && now - found->second.cachedAt <= timeToLive_) {
            return std::move(found->second.data);
        }
    }
    Data body = dataLoader_(url, stop);
    throwIfStopped(stop);
    checkResponseSize(body, limits_);
    if (body.empty()) {
        return body;
    }
    std::lock_guard lock(fileMutex_);
    Records records = loadRecords(now);
    records.insert_or_assign(key, Record{now, body});
    try {
        saveRecords(pruneRecords(std::move(records), now));
    } catch (const std::exception&) {
        // The cache is an optimisation: a full disk or a read-only folder costs a later refetch,
        // never this answer.
    }
    return body;
}

CatalogGitHubReleaseDataCache::Records CatalogGitHubReleaseDataCache::loadRecords(Date now) const {
    try {
        const Data bytes =
            readCatalogFile(URL::fileURL(cacheFile_, false), limits_.maximumDiskBytes);
        return pruneRecords(decodeFromData<GitHubReleaseStore>(bytes).records, now);
    } catch (const std::exception&) {
        // Missing, unreadable, oversized or foreign: an empty cache, replaced at the next store.
        return {};
    }
}

CatalogGitHubReleaseDataCache::Records CatalogGitHubReleaseDataCache::pruneRecords(Records records,
                                                                                   Date now) const {
    const auto retention = timeToLive_ * catalogGitHubReleaseRetentionFactor;
    std::vector<std::pair<const std::string*, Record*>> survivors;
    for (auto& [key, record] : records) {
        const auto size = static_cast<std::int64_t>(record.data.size());
        // A record from the future would stay fresh for as long as the clock lags behind it.
        const bool dated = record.cachedAt <= now && now - record.cachedAt <= retention;
        if (size >= 1 && size <= limits_.maximumResponseBytes && dated) {
            survivors.emplace_back(&key, &record);
        }
    }
    std::ranges::sort(survivors, [](const auto& a, const auto& b) {
        if (a.second->cachedAt != b.second->cachedAt) {
            return a.second->cachedAt > b.second->cachedAt;
        }
        return *a.first < *b.first;
    });
    Records kept;
    std::int64_t totalBytes = 0;
    for (const auto& [key, record] : survivors) {
        if (static_cast<std::int64_t>(kept.size()) >= limits_.maximumCacheEntries) {
            break;
        }
        const auto size = static_cast<std::int64_t>(record->data.size());
        if (totalBytes + size <= limits_.maximumCacheBytes) {
            totalBytes += size;
            kept.emplace(*key, std::move(*record));
        }
    }
    return kept;
}

void CatalogGitHubReleaseDataCache::saveRecords(Records records) const {
    const std::string document = encodeToString(GitHubReleaseStore{std::move(records)});
    if (static_cast<std::int64_t>(document.size()) > limits_.maximumDiskBytes) {
        throw URLError(URLError::Code::dataLengthExceedsMaximum);
    }
    std::filesystem::create_directories(cacheFile_.parent_path());
    writeFileAtomically(cacheFile_, std::string_view(document));
}

} // namespace veltrane
