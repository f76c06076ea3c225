#include "Veltrane/Support/RunWithDeadline.h"

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Support/TaskGroup.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

constexpr auto hangGuard = std::chrono::milliseconds(30'000);

class RunWithDeadlineTest : public ::testing::Test {
protected:
    // A task given up on may still be running when a test body ends; the clock and the latches
    // it uses belong to the fixture, so they outlive the drain.
    void TearDown() override { EXPECT_TRUE(LateChildren::drain(hangGuard)); }

    // The deadline: 10 s on the test clock.
    DeadlineWait tenSeconds() {
        return [this](const std::stop_token& stop) { clock.sleepOrThrow(10s, stop); };
    }

    TestClock clock;
};

TEST_F(RunWithDeadlineTest, TaskFirstGivesItsValueAndEndsTheDeadline) {
    const auto result = runWithDeadline(
        [](std::stop_token) { return std::optional<std::string>("done"); }, tenSeconds(), {});
    EXPECT_EQ(result.outcome, DeadlineRaceOutcome::completed);
    EXPECT_EQ(result.value, "done");
    EXPECT_EQ(clock.sleeperCount(), 0U); // The deadline child was stopped and joined.
}

TEST_F(RunWithDeadlineTest, DeadlineFirstLeavesTheLateTaskToFinishAndDropsItsValue) {
    std::latch started(1);
    std::latch release(1);
    std::atomic<bool> sawStop{false};
    std::atomic<bool> returned{false};
    auto pending = std::async(std::launch::async, [&] {
        return runWithDeadline(
            [&](std::stop_token token) {
                started.count_down();
                release.wait(); // Ignores the stop until the test lets it go.
                sawStop = token.stop_requested();
                returned = true;
                return std::optional<int>(42);
            },
            tenSeconds(), {});
    });
    started.wait();
    ASSERT_TRUE(clock.waitForSleepers(1, hangGuard));
    clock.advance(9s);
    EXPECT_EQ(pending.wait_for(0ms), std::future_status::timeout);
    clock.advance(1s);
    const auto result = pending.get();
    EXPECT_EQ(result.outcome, DeadlineRaceOutcome::deadlinePassed);
    EXPECT_EQ(result.value, std::nullopt);

    // The race returned without the task: it is a late child, stopped, still running.
    EXPECT_FALSE(returned);
    EXPECT_GE(LateChildren::runningCount(), 1U);
    release.count_down();
    ASSERT_TRUE(LateChildren::drain(hangGuard));
    EXPECT_TRUE(returned);
    EXPECT_TRUE(sawStop);
}

TEST_F(RunWithDeadlineTest, StopFirstDecidesBeforeAndDuringTheRace) {
    std::stop_source early;
    early.request_stop();
    bool ran = false;
    const auto skipped = runWithDeadline(
        [&](std::stop_token) {
            ran = true;
            return std::optional<int>(1);
        },
        tenSeconds(), early.get_token());
    EXPECT_EQ(skipped.outcome, DeadlineRaceOutcome::stopped);
    EXPECT_FALSE(ran);

    std::stop_source during;
    std::latch started(1);
    std::atomic<bool> taskSawStop{false};
    auto pending = std::async(std::launch::async, [&] {
        return runWithDeadline(
            [&](std::stop_token token) -> std::optional<int> {
                started.count_down();
                // A task that honours its token ends once the race is decided.
                clock.sleep(1h, token);
                taskSawStop = token.stop_requested();
                return 2;
            },
            tenSeconds(), during.get_token());
    });
    started.wait();
    ASSERT_TRUE(clock.waitForSleepers(2, hangGuard));
    during.request_stop();
    const auto stopped = pending.get();
    EXPECT_EQ(stopped.outcome, DeadlineRaceOutcome::stopped);
    EXPECT_EQ(stopped.value, std::nullopt);
    ASSERT_TRUE(LateChildren::drain(hangGuard));
    EXPECT_TRUE(taskSawStop);
}

TEST_F(RunWithDeadlineTest, TaskWithoutAValueLeavesTheDecisionToTheDeadline) {
    struct Case {
        const char* name;
        std::function<std::optional<int>()> body;
    };
    const Case cases[] = {
        {"no value", [] { return std::nullopt; }},
        {"throws", []() -> std::optional<int> { throw std::runtime_error("broken"); }},
    };
    for (const auto& c : cases) {
        std::latch ended(1);
        auto pending = std::async(std::launch::async, [&] {
            return runWithDeadline(
                [&](std::stop_token) -> std::optional<int> {
                    try {
                        auto value = c.body();
                        ended.count_down();
                        return value;
                    } catch (...) {
                        ended.count_down();
                        throw;
                    }
                },
                tenSeconds(), {});
        });
        ended.wait();
        ASSERT_TRUE(clock.waitForSleepers(1, hangGuard)) << c.name;
        // The task has given up its claim, and the race still waits for the deadline.
        EXPECT_EQ(pending.wait_for(0ms), std::future_status::timeout) << c.name;
        clock.advance(10s);
        const auto result = pending.get();
        EXPECT_EQ(result.outcome, DeadlineRaceOutcome::deadlinePassed) << c.name;
        EXPECT_EQ(result.value, std::nullopt) << c.name;
    }
}

TEST_F(RunWithDeadlineTest, TaskRunsWithTheCallersContextOrADetachedOne) {
    TaskContext context;
    context.scanID = "scan-1";
    const TaskContext::Scope scope(context);
    const auto scanIDOfTask = [&](DeadlineTaskContext taskContext) {
        return runWithDeadline(
                   [](std::stop_token) {
                       return std::optional(TaskContext::current().scanID.value_or("none"));
                   },
                   tenSeconds(), {}, taskContext)
            .value;
    };
    EXPECT_EQ(scanIDOfTask(DeadlineTaskContext::inherited), "scan-1");
    EXPECT_EQ(scanIDOfTask(DeadlineTaskContext::detached), "none");
}

} // namespace
} // namespace veltrane
