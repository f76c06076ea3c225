#include "Veltrane/Support/Clock.h"

#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "Veltrane/Support/Error.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

TEST(TestClock, AdvanceWakesOnlyTheSleepersThatAreDue) {
    TestClock clock;
    const auto startDate = clock.now();
    const auto startMonotonic = clock.monotonicNow();
    std::optional<bool> shortSleep;
    std::optional<bool> longSleep;
    std::jthread shortSleeper([&] { shortSleep = clock.sleep(10s, {}); });
    std::jthread longSleeper([&] { longSleep = clock.sleep(20s, {}); });
    ASSERT_TRUE(clock.waitForSleepers(2));

    clock.advance(10s);
    shortSleeper.join();
    EXPECT_EQ(shortSleep, true);
    // The other deadline is not reached, so its thread is still asleep.
    EXPECT_EQ(clock.sleeperCount(), 1u);

    clock.advance(10s);
    longSleeper.join();
    EXPECT_EQ(longSleep, true);
    EXPECT_EQ(clock.now() - startDate, 20s);
    EXPECT_EQ(clock.monotonicNow() - startMonotonic, 20s);
}

TEST(TestClock, StoppedSleepReturnsAtOnce) {
    TestClock clock;
    std::stop_source alreadyStopped;
    alreadyStopped.request_stop();
    EXPECT_FALSE(clock.sleep(1h, alreadyStopped.get_token()));
    EXPECT_THROW(clock.sleepOrThrow(1h, alreadyStopped.get_token()), CancellationError);

    std::stop_source stopLater;
    std::optional<bool> slept;
    std::jthread sleeper([&] { slept = clock.sleep(1h, stopLater.get_token()); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    stopLater.request_stop();
    sleeper.join();
    EXPECT_EQ(slept, false);
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(TestClock, WallTimeCanJumpAloneAndMonotonicTimeNeverGoesBack) {
    TestClock clock(fromUnixSeconds(1'000'000));
    EXPECT_EQ(clock.now(), fromUnixSeconds(1'000'000));
    const auto monotonic = clock.monotonicNow();
    clock.setNow(fromUnixSeconds(5));
    EXPECT_EQ(clock.now(), fromUnixSeconds(5));
    EXPECT_EQ(clock.monotonicNow(), monotonic);
    EXPECT_THROW(clock.advance(-1us), std::invalid_argument);
    // A sleep whose deadline is already behind returns at once, also for "forever" durations.
    EXPECT_TRUE(clock.sleep(0s, {}));
    EXPECT_EQ(saturatingAdd(clock.monotonicNow(), std::chrono::microseconds::max()),
              MonotonicTime::max());
}

TEST(SystemClock, SleepEndsWhenStopped) {
    const SystemClock clock;
    EXPECT_TRUE(clock.sleep(0s, {}));
    std::stop_source stop;
    std::optional<bool> slept;
    std::jthread sleeper([&] { slept = clock.sleep(1h, stop.get_token()); });
    stop.request_stop();
    sleeper.join();
    EXPECT_EQ(slept, false);

    std::stop_source forever;
    std::jthread foreverSleeper(
        [&] { slept = clock.sleepUntil(MonotonicTime::max(), forever.get_token()); });
    forever.request_stop();
    foreverSleeper.join();
    EXPECT_EQ(slept, false);
}

} // namespace
} // namespace veltrane
