#include "Veltrane/Persistence/ApplicationPersistenceWriter.h"

#include <exception>
#include <map>
#include <utility>

#include "Veltrane/Persistence/InventoryUpsert.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/JobFailure.h"

namespace veltrane {

ApplicationPersistenceBackgroundWriter::ApplicationPersistenceBackgroundWriter(
    ModelContainer& container, PrivateApplicationPolicy& privateApplications, const Clock& clock,
    std::size_t maxStoredOperationRecords, std::chrono::microseconds stateChangeDebounceDuration)
    : container_(container)
    , privateApplications_(privateApplications)
    , clock_(clock)
    , maxStoredOperationRecords_(maxStoredOperationRecords)
    , stateChangeDebounceDuration_(stateChangeDebounceDuration) {
    debounceThread_ = std::jthread([this](const std::stop_token& stopToken) {
        try {
            runDebounce(stopToken);
        } catch (...) {
            reportJobFailure({}, std::current_exception(), "the persistence writer's debounce");
        }
    });
}

ApplicationPersistenceBackgroundWriter::~ApplicationPersistenceBackgroundWriter() {
    shutdown();
}

int ApplicationPersistenceBackgroundWriter::upsertApplications(
    const std::vector<AppInventoryItem>& applications, Date seenAt, bool preservingEnrichedVerdicts,
    const std::vector<std::string>& excludedRootPaths, ApplicationWriteIntent intent,
    const std::set<std::string>& excludingExternalUpdateIDs, const std::stop_token& stopToken) {
    if (intent == ApplicationWriteIntent::coalesced) {
        return submitCoalesced(applications, seenAt, preservingEnrichedVerdicts, excludedRootPaths);
    }
    return writeImmediately(applications, seenAt, preservingEnrichedVerdicts, excludedRootPaths,
                            excludingExternalUpdateIDs, stopToken);
}

int ApplicationPersistenceBackgroundWriter::submitCoalesced(
    const std::vector<AppInventoryItem>& applications, Date seenAt, bool preservingEnrichedVerdicts,
    const std::vector<std::string>& excludedRootPaths) {
    Completion completion;
    std::vector<std::stop_source> sleepers;
    {
        std::lock_guard lock(stateMutex_);
        if (isShutDown_) {
            throw CancellationError();
        }
        ++submittedStateChanges_;
        if (!pendingApplicationWrite_) {
            // A value built first: clang judges the nested struct, whose members have default
            // initialisers, not default-constructible inside its enclosing class.
            pendingApplicationWrite_.emplace(PendingApplicationWrite{});
            pendingApplicationWrite_->completion = std::make_shared<OneShot<WriteOutcome>>();
        }
        // The latest submission wins: earlier lists are replaced, not merged.
        pendingApplicationWrite_->applications = applications;
        pendingApplicationWrite_->seenAt = seenAt;
        pendingApplicationWrite_->preservingEnrichedVerdicts = preservingEnrichedVerdicts;
        pendingApplicationWrite_->excludedRootPaths = excludedRootPaths;
        completion = pendingApplicationWrite_->completion;
        schedulePendingApplicationWrite();
        sleepers = debounceWakeList_.takeAll();
    }
    scheduleChanged_.notify_all();
    ClockWakeList::wake(sleepers);

    // Waits for the write whatever the caller's token says: the state it handed in is written.
    const WriteOutcome outcome = *completion->wait();
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    return outcome.installedApplications;
}

int ApplicationPersistenceBackgroundWriter::writeImmediately(
    const std::vector<AppInventoryItem>& applications, Date seenAt, bool preservingEnrichedVerdicts,
    const std::vector<std::string>& excludedRootPaths,
    const std::set<std::string>& excludingExternalUpdateIDs, const std::stop_token& stopToken) {
    throwIfStopRequested(stopToken);
    throwIfShutDown();
    std::lock_guard write(writeMutex_);

    std::optional<PendingApplicationWrite> superseded;
    std::vector<std::stop_source> sleepers;
    {
        std::lock_guard lock(stateMutex_);
        superseded = takePendingApplicationWrite();
        sleepers = debounceWakeList_.takeAll();
    }
    ClockWakeList::wake(sleepers);

    WriteOutcome outcome;
    try {
        auto context = container_.makeContext();
        outcome.installedApplications = upsertInventory(
            applications, seenAt, preservingEnrichedVerdicts, excludedRootPaths, false,
            excludingExternalUpdateIDs, context, privateApplications_, stopToken);
    } catch (...) {
        if (superseded) {
            superseded->completion->resolve(WriteOutcome{.error = std::current_exception()});
        }
        throw;
    }
    {
        std::lock_guard lock(stateMutex_);
        ++completedApplicationWrites_;
    }
    if (superseded) {
        superseded->completion->resolve(outcome);
    }
    return outcome.installedApplications;
}

bool ApplicationPersistenceBackgroundWriter::saveApplication(const AppInventoryItem& item) {
    throwIfShutDown();
    std::lock_guard write(writeMutex_);
    bool changed = false;
    {
        auto context = container_.makeContext();
        changed = upsertApplication(item, clock_.now(), true, context);
    }
    refreshPendingApplications({item});
    return changed;
}

void ApplicationPersistenceBackgroundWriter::recordOperations(
    const std::vector<AppInventoryItem>& applications,
    const std::vector<ApplicationOperationPersistenceRequest>& requests) {
    throwIfShutDown();
    std::lock_guard write(writeMutex_);
    {
        // A context that is not saved is rolled back when it goes, so a throw leaves nothing.
        auto context = container_.makeContext();
        for (const auto& item : applications) {
            (void)upsertApplication(item, clock_.now(), false, context);
        }
        insertOperationRecords(requests, false, context, maxStoredOperationRecords_);
        context.save();
    }
    refreshPendingApplications(applications);
}

void ApplicationPersistenceBackgroundWriter::shutdown() {
    {
        std::lock_guard lock(stateMutex_);
        if (isShutDown_) {
            return;
        }
        isShutDown_ = true;
    }
    debounceThread_.request_stop();
    if (debounceThread_.joinable()) {
        debounceThread_.join();
    }
    performPendingApplicationWrite(std::nullopt);
}

std::uint64_t ApplicationPersistenceBackgroundWriter::submittedStateChanges() const {
    std::lock_guard lock(stateMutex_);
    return submittedStateChanges_;
}

std::uint64_t ApplicationPersistenceBackgroundWriter::completedApplicationWrites() const {
    std::lock_guard lock(stateMutex_);
    return completedApplicationWrites_;
}

void ApplicationPersistenceBackgroundWriter::schedulePendingApplicationWrite() {
    ++scheduleGeneration_;
    pendingWriteDeadline_ = saturatingAdd(clock_.monotonicNow(), stateChangeDebounceDuration_);
}

std::optional<ApplicationPersistenceBackgroundWriter::PendingApplicationWrite>
ApplicationPersistenceBackgroundWriter::takePendingApplicationWrite() {
    ++scheduleGeneration_;
    pendingWriteDeadline_.reset();
    std::optional<PendingApplicationWrite> taken = std::move(pendingApplicationWrite_);
    pendingApplicationWrite_.reset();
    return taken;
}

void ApplicationPersistenceBackgroundWriter::performPendingApplicationWrite(
    std::optional<std::uint64_t> generation) {
    std::lock_guard write(writeMutex_);
    std::optional<PendingApplicationWrite> pending;
    {
        std::lock_guard lock(stateMutex_);
        if (generation && *generation != scheduleGeneration_) {
            // Rescheduled or taken while this debounce waited for its turn.
            return;
        }
        pending = takePendingApplicationWrite();
    }
    if (!pending) {
        return;
    }

    WriteOutcome outcome;
    try {
        auto context = container_.makeContext();
        outcome.installedApplications = upsertInventory(
            pending->applications, pending->seenAt, pending->preservingEnrichedVerdicts,
            pending->excludedRootPaths, true, {}, context, privateApplications_);
        std::lock_guard lock(stateMutex_);
        ++completedApplicationWrites_;
    } catch (...) {
        // Every caller that joined receives the error; the next submission starts afresh.
        outcome.error = std::current_exception();
    }
    pending->completion->resolve(outcome);
}

void ApplicationPersistenceBackgroundWriter::refreshPendingApplications(
    const std::vector<AppInventoryItem>& applications) {
    std::lock_guard lock(stateMutex_);
    if (!pendingApplicationWrite_ || applications.empty()) {
        return;
    }
    std::map<std::string, const AppInventoryItem*> byID;
    for (const auto& item : applications) {
        byID[item.id] = &item;
    }
    // The later coalesced write must not put back an older copy of what was just written.
    for (auto& pendingItem : pendingApplicationWrite_->applications) {
        if (const auto found = byID.find(pendingItem.id); found != byID.end()) {
            pendingItem = *found->second;
        }
    }
}

void ApplicationPersistenceBackgroundWriter::throwIfShutDown() const {
    std::lock_guard lock(stateMutex_);
    if (isShutDown_) {
        throw CancellationError();
    }
}

void ApplicationPersistenceBackgroundWriter::runDebounce(const std::stop_token& stopToken) {
    std::unique_lock lock(stateMutex_);
    while (!stopToken.stop_requested()) {
        if (!pendingWriteDeadline_) {
            scheduleChanged_.wait(lock, stopToken,
                                  [this] { return pendingWriteDeadline_.has_value(); });
            continue;
        }
        const std::uint64_t generation = scheduleGeneration_;
        const MonotonicTime deadline = *pendingWriteDeadline_;
        const WaitOutcome outcome =
            waitOnClock(lock, debounceWakeList_, clock_, deadline, stopToken,
                        [&] { return scheduleGeneration_ != generation; });
        if (outcome != WaitOutcome::deadline) {
            // Rescheduled or withdrawn (look again), or stopping.
            continue;
        }
        lock.unlock();
        performPendingApplicationWrite(generation);
        lock.lock();
    }
}

} // namespace veltrane
