#pragma once

// The one writer through which the inventory view sends its inventory, operation and statistics
// writes during scans, checks and updates.
//
// The writer keeps no state of the store: every write makes its own unit of work on the shared
// container and saves or discards it. Its writes run one at a time, in the order they reach it.
// Inventory state changes that arrive in quick succession are coalesced: the latest submission
// wins and is written once the submissions have been quiet for the debounce duration (measured
// on the clock's monotonic time), and every caller that joined the burst gets the result of that
// one write, success or error.
//
// Calls block the calling thread until their write is done; call them from worker threads, never
// while holding a context of the same container.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"
#include "Veltrane/Persistence/ApplicationPersistenceRecords.h"
#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/OneShot.h"

namespace veltrane {

class PrivateApplicationPolicy;

// How an inventory write reaches the store.
enum class ApplicationWriteIntent {
    // Written at once; supersedes a coalesced write that is still waiting.
    immediate,
    // A state change joined to the pending coalesced write.
    coalesced,
};

// How long inventory state changes must be quiet before the coalesced write runs.
inline constexpr std::chrono::milliseconds applicationStateChangeDebounceDuration{75};

class ApplicationPersistenceBackgroundWriter {
public:
    // `container`, `privateApplications` and `clock` must outlive the writer.
    // `maxStoredOperationRecords` caps the operation records that recordOperations keeps; the
    // default keeps them all.
    ApplicationPersistenceBackgroundWriter(
        ModelContainer& container, PrivateApplicationPolicy& privateApplications,
        const Clock& clock = systemClock(),
        std::size_t maxStoredOperationRecords = unlimitedOperationRecords,
        std::chrono::microseconds stateChangeDebounceDuration =
            applicationStateChangeDebounceDuration);
    ApplicationPersistenceBackgroundWriter(const ApplicationPersistenceBackgroundWriter&) = delete;
    ApplicationPersistenceBackgroundWriter&
    operator=(const ApplicationPersistenceBackgroundWriter&) = delete;
    // Shuts down (see shutdown).
    ~ApplicationPersistenceBackgroundWriter();

    // Writes the whole inventory (see upsertInventory) and returns the number of installed
    // application records afterwards, or throws the write's error.
    //
    // `immediate`: throws CancellationError when `stopToken` is already stopped (the token is
    // also handed to the write); otherwise takes over the pending coalesced write, whose callers
    // then receive this write's result, and its items are not written.
    //
    // `coalesced`: replaces the pending write's values with these (the exclusion set is always
    // empty) and restarts the debounce; blocks until the coalesced write has run. `stopToken` is
    // not consulted: the caller's state is written regardless.
    //
    // Throws CancellationError after shutdown.
    int upsertApplications(const std::vector<AppInventoryItem>& applications, Date seenAt,
                           bool preservingEnrichedVerdicts,
                           const std::vector<std::string>& excludedRootPaths,
                           ApplicationWriteIntent intent,
                           const std::set<std::string>& excludingExternalUpdateIDs,
                           const std::stop_token& stopToken = {});

    // Upserts one item seen now and saves. True when its record was inserted or changed. A
    // pending coalesced write then carries this item in place of its older copy.
    bool saveApplication(const AppInventoryItem& item);

    // Upserts the items (each seen at the time it is written) and records the operations, all or
    // nothing. A pending coalesced write then carries these items in place of older copies.
    void recordOperations(const std::vector<AppInventoryItem>& applications,
                          const std::vector<ApplicationOperationPersistenceRequest>& requests);

    // Refuses new writes (they throw CancellationError), stops the debounce and writes a pending
    // coalesced write at once, so its callers get their result and no state change is lost.
    // Idempotent.
    void shutdown();

    // Coalesced submissions received, and inventory writes that completed. Only counted.
    [[nodiscard]] std::uint64_t submittedStateChanges() const;
    [[nodiscard]] std::uint64_t completedApplicationWrites() const;

private:
    // What a coalesced write hands every caller that joined it.
    struct WriteOutcome {
        int installedApplications = 0;
        std::exception_ptr error;
    };
    using Completion = std::shared_ptr<OneShot<WriteOutcome>>;

    struct PendingApplicationWrite {
        std::vector<AppInventoryItem> applications;
        Date seenAt{};
        bool preservingEnrichedVerdicts = false;
        std::vector<std::string> excludedRootPaths;
        // Resolved once for every caller that joined.
        Completion completion;
    };

    int submitCoalesced(const std::vector<AppInventoryItem>& applications, Date seenAt,
                        bool preservingEnrichedVerdicts,
                        const std::vector<std::string>& excludedRootPaths);
    int writeImmediately(const std::vector<AppInventoryItem>& applications, Date seenAt,
                         bool preservingEnrichedVerdicts,
                         const std::vector<std::string>& excludedRootPaths,
                         const std::set<std::string>& excludingExternalUpdateIDs,
                         const std::stop_token& stopToken);
    // Requires stateMutex_.
    void schedulePendingApplicationWrite();
    // Requires stateMutex_. Withdraws the pending write and its schedule.
    std::optional<PendingApplicationWrite> takePendingApplicationWrite();
    // Writes the pending write, when the schedule that fired (`generation`) is still the current
    // one; absent `generation` writes whatever is pending.
    void performPendingApplicationWrite(std::optional<std::uint64_t> generation);
    void refreshPendingApplications(const std::vector<AppInventoryItem>& applications);
    void throwIfShutDown() const;
    void runDebounce(const std::stop_token& stopToken);

    ModelContainer& container_;
    PrivateApplicationPolicy& privateApplications_;
    const Clock& clock_;
    const std::size_t maxStoredOperationRecords_;
    const std::chrono::microseconds stateChangeDebounceDuration_;

    // Held for the whole of each write, so writes run one at a time. Taken before stateMutex_.
    std::mutex writeMutex_;

    mutable std::mutex stateMutex_;
    std::condition_variable_any scheduleChanged_;
    ClockWakeList debounceWakeList_;
    std::optional<PendingApplicationWrite> pendingApplicationWrite_;
    // When the pending write is due; absent when nothing is scheduled.
    std::optional<MonotonicTime> pendingWriteDeadline_;
    // Changes whenever the schedule is set or withdrawn, so a debounce that woke for an older
    // schedule writes nothing.
    std::uint64_t scheduleGeneration_ = 0;
    std::uint64_t submittedStateChanges_ = 0;
    std::uint64_t completedApplicationWrites_ = 0;
    bool isShutDown_ = false;

    // Declared last: started when everything above is ready and joined first.
    std::jthread debounceThread_;
};

} // namespace veltrane
