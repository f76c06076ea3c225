#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Veltrane/Platform/UserNotificationScheduler.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Log.h"

namespace veltrane {

// What a Dock tile offers for a badge. The user interface's tile implements it; tests use a fake.
class VeltraneDockTileBadgeApplying {
public:
    virtual ~VeltraneDockTileBadgeApplying() = default;
    // Drops any custom content view, so the application icon is drawn.
    virtual void clearContentView() = 0;
    virtual void setBadgeLabel(std::optional<std::string> label) = 0;
    // Redraws the tile.
    virtual void display() = 0;
};

// Something that shows an update count on a badge.
class VeltraneDockUpdateBadging {
public:
    virtual ~VeltraneDockUpdateBadging() = default;
    virtual void applyUpdateCount(long long count) = 0;
};

// The Dock badge label for a count: none below 1, else the count in decimal.
[[nodiscard]] std::optional<std::string> dockBadgeLabel(long long count);

// Puts the count on the tile that `dockTileProvider` returns. Runs on the main thread.
class VeltraneDockBadgeController final : public VeltraneDockUpdateBadging {
public:
    using TileProvider = std::function<VeltraneDockTileBadgeApplying&()>;

    explicit VeltraneDockBadgeController(TileProvider dockTileProvider);

    void applyUpdateCount(long long count) override;

private:
    TileProvider dockTileProvider_;
};

// Writes the update count to the notification center's application badge in the background,
// coalescing bursts: only the latest count waiting when a write ends is written next. The
// application makes one and shares it (main window, background scan, termination).
class VeltranePersistentUpdateBadgeController {
public:
    VeltranePersistentUpdateBadgeController(UserNotificationScheduling& scheduler, LogSink& log,
                                            const Clock& clock = systemClock());
    // Waits for a running worker to end.
    ~VeltranePersistentUpdateBadgeController();
    VeltranePersistentUpdateBadgeController(const VeltranePersistentUpdateBadgeController&) =
        delete;
    VeltranePersistentUpdateBadgeController&
    operator=(const VeltranePersistentUpdateBadgeController&) = delete;

    // Makes max(count, 0) the pending count and starts a worker when none runs; a running worker
    // picks it up after its current write.
    void scheduleBadgeCount(long long count);

    // Waits until no worker runs or `timeout` has passed on the clock; true when idle. The
    // application waits 2 seconds at termination so a last badge change can finish.
    bool waitUntilIdle(std::chrono::microseconds timeout);

    // The badge written for a count under these settings: the count when notifications are
    // authorised and badges enabled, else 0 (which removes the badge).
    [[nodiscard]] static long long badgeValue(long long count,
                                              const VeltraneNotificationSettings& settings);

private:
    void work();

    UserNotificationScheduling& scheduler_;
    LogSink& log_;
    const Clock& clock_;
    std::mutex mutex_;
    ClockWakeList idleWaiters_;
    std::optional<long long> pendingCount_;
    bool workerRunning_ = false;
    std::thread worker_;
};

} // namespace veltrane
