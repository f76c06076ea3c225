#include "Veltrane/Services/UpdateBadge.h"

#include <algorithm>

#include "Veltrane/Support/JobFailure.h"

namespace veltrane {
namespace {

// The user-facing sentence of the exception being handled.
std::string failureDescription() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return describeException(std::current_exception());
    }
}

} // namespace

std::optional<std::string> dockBadgeLabel(long long count) {
    if (count < 1) {
        return std::nullopt;
    }
    return std::to_string(count);
}

VeltraneDockBadgeController::VeltraneDockBadgeController(TileProvider dockTileProvider)
    : dockTileProvider_(std::move(dockTileProvider)) {}

void VeltraneDockBadgeController::applyUpdateCount(long long count) {
    auto& tile = dockTileProvider_();
    tile.clearContentView();
    tile.setBadgeLabel(dockBadgeLabel(count));
    tile.display();
}

VeltranePersistentUpdateBadgeController::VeltranePersistentUpdateBadgeController(
    UserNotificationScheduling& scheduler, LogSink& log, const Clock& clock)
    : scheduler_(scheduler)
    , log_(log)
    , clock_(clock) {}

VeltranePersistentUpdateBadgeController::~VeltranePersistentUpdateBadgeController() {
    std::thread finishing;
    {
        std::lock_guard guard(mutex_);
        finishing = std::move(worker_);
    }
    if (finishing.joinable()) {
        finishing.join();
    }
}

long long
VeltranePersistentUpdateBadgeController::badgeValue(long long count,
                                                    const VeltraneNotificationSettings& settings) {
    const bool allowed =
        settings.authorizationStatus == VeltraneNotificationAuthorizationStatus::authorized &&
        settings.badgeSetting == VeltraneNotificationSettingStatus::enabled;
    return allowed ? count : 0;
}

void VeltranePersistentUpdateBadgeController::scheduleBadgeCount(long long count) {
    std::thread finished;
    {
        std::lock_guard guard(mutex_);
        pendingCount_ = std::max(count, 0LL);
        if (workerRunning_) {
            return;
        }
        // A worker that has ended still holds its thread until joined here.
        finished = std::move(worker_);
        workerRunning_ = true;
        worker_ = std::thread([this] { work(); });
    }
    if (finished.joinable()) {
        finished.join();
    }
}

bool VeltranePersistentUpdateBadgeController::waitUntilIdle(std::chrono::microseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto deadline = saturatingAdd(clock_.monotonicNow(), timeout);
    return waitOnClock(lock, idleWaiters_, clock_, deadline, std::stop_token(),
                       [this] { return !workerRunning_; }) == WaitOutcome::ready;
}

void VeltranePersistentUpdateBadgeController::work() {
    for (;;) {
        long long count = 0;
        {
            std::unique_lock lock(mutex_);
            if (!pendingCount_) {
                workerRunning_ = false;
                auto waiters = idleWaiters_.takeAll();
                lock.unlock();
                ClockWakeList::wake(waiters);
                return;
            }
            count = *pendingCount_;
            pendingCount_.reset();
        }
        try {
            const auto settings = scheduler_.notificationSettings();
            scheduler_.setBadgeCount(badgeValue(count, settings));
        } catch (...) {
            // Nothing leaves the worker thread; the next count is still written.
            log_.write(LogEntry{
                .category = "notifications",
                .level = LogLevel::warning,
                .message = "Could not synchronize the inventory badge: " + failureDescription(),
            });
        }
    }
}

} // namespace veltrane
