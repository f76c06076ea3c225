#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "Veltrane/Scanning/ScanProgressTasks.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

// Makes each piece of metadata that several update sources of one scan need (an appcast feed, a
// package manager refresh) fetched once per scan: the first request for a key starts the fetch on
// a task of its own, every request for the key meanwhile shares it, and a successful result is
// kept for the rest of the scan. A failed or abandoned fetch is not kept. Once cancelled, every
// request fails with CancellationError at once. Thread-safe.
//
// The scan entry points bind one session per scan in the task context (ScanMetadataSessionScope);
// code outside a scan finds none and fetches directly (fetchScanMetadata does both).
//
// The destructor cancels the fetches and waits for them to end; it must not run on a fetch's own
// thread.
class ScanMetadataSession {
public:
    // Produces the bytes of one key; it should return soon once `stop` is requested.
    using Operation = std::function<Data(std::stop_token stop)>;

    ScanMetadataSession();
    ~ScanMetadataSession();
    ScanMetadataSession(const ScanMetadataSession&) = delete;
    ScanMetadataSession& operator=(const ScanMetadataSession&) = delete;

    // The bytes of `key`: from the running or finished fetch of the key, else from a new fetch of
    // `operation` (started with the calling thread's task context, its stop token the fetch's
    // own). Waiting is not interrupted by `stop`; it is checked after the fetch ends. Throws
    // CancellationError when `stop` is requested or the session is cancelled (before anything is
    // done, or when the fetch ends), else rethrows the fetch's error. When the caller that started
    // the fetch fails, the key's entry is removed (unless a newer request replaced it).
    Data value(const std::string& key, const Operation& operation,
               const std::stop_token& stop = TaskContext::current().stopToken);

    // Marks the session cancelled, cancels every fetch and forgets every entry. Idempotent.
    void cancelAll();

    [[nodiscard]] bool isCancelled() const;
    // Keys with an entry (running or finished).
    [[nodiscard]] std::size_t requestCount() const;

    // The session bound in the calling thread's task context; null outside a scan.
    [[nodiscard]] static std::shared_ptr<ScanMetadataSession> current();
    // Whether the calling thread runs inside a scan operation.
    [[nodiscard]] static bool isScanInProgress();

    // The keys of the two task-local values in TaskContext::values.
    static constexpr std::string_view currentContextKey = "ScanMetadataSession.current";
    static constexpr std::string_view scanInProgressContextKey =
        "ScanMetadataSession.isScanInProgress";

private:
    struct Fetch;
    struct Request {
        UUID id;
        std::shared_ptr<Fetch> fetch;
    };

    void removeIfCurrent(const std::string& key, const UUID& id);

    mutable std::mutex mutex_;
    std::map<std::string, Request> requests_;
    bool isCancelled_ = false;
    // Declared last: destroyed (joined) first, while the members above still exist.
    detail::ScanProgressTasks tasks_;
};

// Binds a session for the lifetime of the scope: the calling thread's task context, plus
// ScanMetadataSession::current() = `session` and isScanInProgress() = true. Threads started from
// inside the scope with the task context (TaskGroup children, the session's fetches) see both.
class ScanMetadataSessionScope {
public:
    explicit ScanMetadataSessionScope(std::shared_ptr<ScanMetadataSession> session);
    ScanMetadataSessionScope(const ScanMetadataSessionScope&) = delete;
    ScanMetadataSessionScope& operator=(const ScanMetadataSessionScope&) = delete;

    [[nodiscard]] const std::shared_ptr<ScanMetadataSession>& session() const { return session_; }

private:
    std::shared_ptr<ScanMetadataSession> session_;
    TaskContextScope scope_;
};

// The task context of a scan operation: `base` with the session bound and the scan flag set.
[[nodiscard]] TaskContext scanMetadataContext(TaskContext base,
                                              std::shared_ptr<ScanMetadataSession> session);

// How metadata fetchers use the session: through the bound session under `key` when there is one,
// else `operation` directly (every time).
Data fetchScanMetadata(const std::string& key, const ScanMetadataSession::Operation& operation,
                       const std::stop_token& stop = TaskContext::current().stopToken);

} // namespace veltrane
