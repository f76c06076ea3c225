#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/UpdateBadge.h"
#include "Veltrane/Support/Error.h"

#include "tests/support/LogCapture.h"

namespace veltrane {
namespace {

using Status = VeltraneNotificationAuthorizationStatus;
using Setting = VeltraneNotificationSettingStatus;

class FakeDockTile final : public VeltraneDockTileBadgeApplying {
public:
    void clearContentView() override { calls.emplace_back("clearContentView"); }
    void setBadgeLabel(std::optional<std::string> newLabel) override {
        calls.emplace_back("setBadgeLabel");
        label = std::move(newLabel);
    }
    void display() override { calls.emplace_back("display"); }

    std::vector<std::string> calls;
    std::optional<std::string> label = "stale";
};

TEST(DockBadgeControllerTest, ShowsPositiveCountsAndRemovesTheBadgeOtherwise) {
    FakeDockTile tile;
    VeltraneDockBadgeController controller(
        [&]() -> VeltraneDockTileBadgeApplying& { return tile; });
    controller.applyUpdateCount(7);
    EXPECT_EQ(tile.label, "7");
    EXPECT_EQ(tile.calls,
              (std::vector<std::string>{"clearContentView", "setBadgeLabel", "display"}));
    controller.applyUpdateCount(0);
    EXPECT_EQ(tile.label, std::nullopt);
    controller.applyUpdateCount(-4);
    EXPECT_EQ(tile.label, std::nullopt);
}

// A scheduler whose badge writes can be held until the test releases them.
class FakeScheduler final : public UserNotificationScheduling {
public:
    VeltraneNotificationSettings notificationSettings() override {
        std::lock_guard guard(mutex_);
        return settings;
    }

    void setBadgeCount(long long count) override {
        std::unique_lock lock(mutex_);
        started_.push_back(count);
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holding_; });
        if (failing) {
            throw veltrane::Error("The notification center is unavailable.");
        }
        written_.push_back(count);
    }

    void hold() {
        std::lock_guard guard(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard guard(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Waits (hang guard only) until `count` writes have started.
    bool waitForStarted(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return started_.size() >= count; });
    }
    std::vector<long long> written() {
        std::lock_guard guard(mutex_);
        return written_;
    }

    VeltraneNotificationSettings settings{Status::authorized, Setting::enabled};
    bool failing = false;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    std::vector<long long> started_;
    std::vector<long long> written_;
};

TEST(PersistentUpdateBadgeControllerTest, CountsArrivingDuringAWriteCoalesceIntoTheLatest) {
    FakeScheduler scheduler;
    testing::LogCapture log;
    VeltranePersistentUpdateBadgeController controller(scheduler, log);
    scheduler.hold();
    controller.scheduleBadgeCount(2);
    ASSERT_TRUE(scheduler.waitForStarted(1));
    controller.scheduleBadgeCount(3);
    controller.scheduleBadgeCount(4);
    controller.scheduleBadgeCount(5);
    scheduler.release();
    ASSERT_TRUE(controller.waitUntilIdle(std::chrono::seconds(30)));
    EXPECT_EQ(scheduler.written(), (std::vector<long long>{2, 5}));

    // A new worker starts for a later count; negative counts are written as 0.
    controller.scheduleBadgeCount(-3);
    ASSERT_TRUE(controller.waitUntilIdle(std::chrono::seconds(30)));
    EXPECT_EQ(scheduler.written(), (std::vector<long long>{2, 5, 0}));
    EXPECT_TRUE(log.entries().empty());
}

TEST(PersistentUpdateBadgeControllerTest, BadgeIsZeroUnlessAuthorisedWithBadgesEnabled) {
    struct Case {
        VeltraneNotificationSettings settings;
        long long expected;
    };
    const std::vector<Case> cases = {
        {{Status::authorized, Setting::enabled}, 9},
        {{Status::authorized, Setting::disabled}, 0},
        {{Status::authorized, Setting::notSupported}, 0},
        {{Status::denied, Setting::enabled}, 0},
        {{Status::notDetermined, Setting::enabled}, 0},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(VeltranePersistentUpdateBadgeController::badgeValue(9, testCase.settings),
                  testCase.expected);
    }
}

TEST(PersistentUpdateBadgeControllerTest, FailedWriteIsLoggedAndTheLoopGoesOn) {
    FakeScheduler scheduler;
    scheduler.failing = true;
    testing::LogCapture log;
    VeltranePersistentUpdateBadgeController controller(scheduler, log);
    controller.scheduleBadgeCount(1);
    ASSERT_TRUE(controller.waitUntilIdle(std::chrono::seconds(30)));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].category, "notifications");
    EXPECT_EQ(entries[0].level, LogLevel::warning);
    EXPECT_EQ(entries[0].message,
              "Could not synchronize the inventory badge: The notification center is unavailable.");
}

TEST(PersistentUpdateBadgeControllerTest, WaitUntilIdleAnswersAtOnceOrAfterTheTimeout) {
    FakeScheduler scheduler;
    testing::LogCapture log;
    TestClock clock;
    VeltranePersistentUpdateBadgeController controller(scheduler, log, clock);
    EXPECT_TRUE(controller.waitUntilIdle(std::chrono::seconds(2)));

    scheduler.hold();
    controller.scheduleBadgeCount(4);
    ASSERT_TRUE(scheduler.waitForStarted(1));
    auto waiting = std::async(std::launch::async,
                              [&] { return controller.waitUntilIdle(std::chrono::seconds(2)); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(waiting.get());
    scheduler.release();
    // The worker's end wakes the waiter before any deadline.
    EXPECT_TRUE(controller.waitUntilIdle(std::chrono::hours(1)));
}

} // namespace
} // namespace veltrane
