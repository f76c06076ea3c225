#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/ScanProgress.h"
#include "Veltrane/Scanning/ScanProgressTasks.h"
#include "Veltrane/Support/MainExecutor.h"
#include "Veltrane/Support/TaskContext.h"

namespace veltrane {

// One update source as the progress display names it.
struct CatalogProviderProgressDescriptor {
    // The provider's position in the lookup, as in its lookup descriptor.
    std::int64_t id = 0;
    std::string displayName;

    bool operator==(const CatalogProviderProgressDescriptor&) const = default;
};

// The provider deadline in whole seconds for the texts: rounded up, and at least 1.
[[nodiscard]] std::int64_t catalogProviderDeadlineSeconds(std::uint64_t deadlineNanoseconds);

// "update sources", the name, "A and B", or "A, B, and N more".
[[nodiscard]] std::string waitingSourceListText(const std::vector<std::string>& names);

// Turns the results of a scan's catalog providers and the passage of time into progress values for
// the scan's progress handler: "Checking <source>" after each result, and, once the waiting notice
// has been revealed, a notice naming the sources still pending. Values are coalesced: at most one
// handler call is in flight (on the main thread, awaited by a publishing task of the coordinator)
// and the next call gets the newest value. Thread-safe. The destructor stops the publishing task
// and waits for it: a handler call queued on the main thread but not started is abandoned, one
// already running is waited for.
class CatalogProviderProgressCoordinator {
public:
    // `main` must outlive the coordinator. An empty handler drops every value.
    CatalogProviderProgressCoordinator(std::vector<CatalogProviderProgressDescriptor> providers,
                                       std::int64_t bundleIdentifierCount,
                                       std::int64_t deadlineSeconds,
                                       ApplicationScanProgressHandler progressHandler,
                                       MainExecutor& main);
    ~CatalogProviderProgressCoordinator();
    CatalogProviderProgressCoordinator(const CatalogProviderProgressCoordinator&) = delete;
    CatalogProviderProgressCoordinator&
    operator=(const CatalogProviderProgressCoordinator&) = delete;

    // Counts the result of provider `id` once and, while active and `stop` is not requested,
    // publishes its progress (or refreshes the waiting notice while sources are pending). An id
    // recorded before, or never pending, changes nothing.
    void record(std::int64_t id, const std::stop_token& stop = TaskContext::current().stopToken);
    // The same for a lookup result (only its `id` is read).
    template <typename LookupResult>
    requires requires(const LookupResult& result) { result.id; }
    void record(const LookupResult& result,
                const std::stop_token& stop = TaskContext::current().stopToken) {
        record(static_cast<std::int64_t>(result.id), stop);
    }

    // Publishes the waiting notice for the providers still pending (nothing when none is, when
    // the coordinator is inactive, or when `stop` is requested).
    void publishWaitingNotice(const std::stop_token& stop = TaskContext::current().stopToken);
    // Step of the waiting-notice task: when active, `stop` not requested and sources pending,
    // makes the notice visible for good and publishes it.
    void revealWaitingNotice(const std::stop_token& stop);
    // Hands one value to the publishing machinery; it replaces a value not yet handed over.
    void publish(ApplicationScanProgress progress);
    // Display names of the pending providers, in provider order, without repeats.
    [[nodiscard]] std::vector<std::string> pendingProviderNames() const;
    // Ends publishing: nothing is handed over afterwards; a handler call in flight completes.
    void finish();

    [[nodiscard]] std::int64_t completedProviderCount() const;
    [[nodiscard]] bool isWaitingNoticeVisible() const;
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] bool hasPendingProviders() const;
    [[nodiscard]] bool hasPublishingTask() const;
    [[nodiscard]] std::int64_t bundleIdentifierCount() const { return bundleIdentifierCount_; }
    [[nodiscard]] std::int64_t deadlineSeconds() const { return deadlineSeconds_; }

private:
    [[nodiscard]] std::vector<std::string> pendingProviderNamesLocked() const;
    void publishWaitingNoticeLocked(const std::stop_token& stop);
    void publishLocked(ApplicationScanProgress progress);
    void drainPendingProgress(std::uint64_t taskID, const std::stop_token& stop);

    const std::vector<CatalogProviderProgressDescriptor> providers_;
    const std::int64_t bundleIdentifierCount_;
    const std::int64_t deadlineSeconds_;
    const ApplicationScanProgressHandler progressHandler_;
    MainExecutor& main_;

    mutable std::mutex mutex_;
    std::set<std::int64_t> pendingProviderIDs_;
    std::int64_t completedProviderCount_ = 0;
    bool isWaitingNoticeVisible_ = false;
    bool isActive_ = true;
    std::optional<ApplicationScanProgress> pendingProgress_;
    // The running publishing task: its number and what cancels it.
    std::optional<std::uint64_t> progressPublishingTask_;
    std::optional<std::stop_source> progressPublishingStop_;
    std::uint64_t nextTaskID_ = 0;
    // Declared last: destroyed (joined) first, while the members above still exist.
    detail::ScanProgressTasks tasks_;
};

// Waits for a number of nanoseconds; throws when `stop` is requested first (any exception counts
// as a failed sleep).
using WaitingNoticeSleep =
    std::function<void(std::uint64_t nanoseconds, const std::stop_token& stop)>;

// The waiting-notice task: after `delayNanoseconds`, and then every `refreshNanoseconds`, reveals
// (and refreshes) the waiting notice while providers are pending. Returns when `stop` is
// requested or a sleep fails. The scan driver runs it on a task of its own next to the lookups and
// cancels it after them.
void runCatalogProviderWaitingNotice(CatalogProviderProgressCoordinator& coordinator,
                                     std::uint64_t delayNanoseconds,
                                     std::uint64_t refreshNanoseconds,
                                     const WaitingNoticeSleep& sleep, const std::stop_token& stop);

} // namespace veltrane
