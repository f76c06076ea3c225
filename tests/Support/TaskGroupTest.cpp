#include "Veltrane/Support/TaskGroup.h"

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/StartGate.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

constexpr auto hangGuard = std::chrono::milliseconds(30'000);

class TaskGroupTest : public ::testing::Test {
protected:
    // Late children may still be on their way out of a sleep on the clock when a test body ends:
    // the clock belongs to the fixture, so it outlives the drain.
    void TearDown() override { EXPECT_TRUE(LateChildren::drain(hangGuard)); }

    TestClock clock;
};

TEST_F(TaskGroupTest, ResultsArriveInCompletionOrderWithinTheWidth) {
    constexpr std::size_t childCount = 6;
    std::vector<StartGate> started(childCount);
    std::vector<StartGate> release(childCount);
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};

    TaskGroup<std::size_t> group(2);
    for (std::size_t i = 0; i < childCount; ++i) {
        group.spawn([&, i](std::stop_token) {
            const int now = ++running;
            int seen = maxRunning.load();
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            started[i].open();
            release[i].wait();
            --running;
            return i * 10;
        });
    }
    started[0].wait();
    started[1].wait();

    // Each released child is running while the others it competes with are still blocked, so
    // the completion order is exactly the release order.
    for (const std::size_t i : {1, 0, 3, 2, 5, 4}) {
        release[i].open();
        auto result = group.next();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->index(), i);
        EXPECT_EQ(result->value(), i * 10);
    }
    EXPECT_FALSE(group.next());
    EXPECT_EQ(maxRunning.load(), 2);
    EXPECT_FALSE(group.gaveUp());
}

TEST_F(TaskGroupTest, DeadlineReturnsWhatFinishedAndDoesNotWaitForALateChild) {
    StartGate lateStarted;
    std::latch releaseLate(1);
    auto lateSawStop = std::make_shared<std::atomic<bool>>(false);
    std::vector<TaskResult<int>> results;
    std::stop_token groupToken;
    {
        // Width 1: the late child starts only after the quick one delivered its result.
        TaskGroup<int> group(1);
        group.spawn([] { return 1; });
        group.spawn([&, lateSawStop](std::stop_token token) {
            lateStarted.open();
            releaseLate.wait(); // Deliberately deaf to stop until the test lets it go.
            *lateSawStop = token.stop_requested();
            return 2;
        });
        lateStarted.wait();

        std::jthread advancer([&] {
            ASSERT_TRUE(clock.waitForSleepers(1));
            clock.advance(5s);
        });
        results = group.waitFor(5s, clock);
        groupToken = group.stopToken();
        EXPECT_TRUE(group.gaveUp());
        EXPECT_FALSE(group.next());
        // Leaving the scope destroys the group: it must not join the late child.
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value(), 1);
    EXPECT_TRUE(groupToken.stop_requested());
    EXPECT_GE(LateChildren::runningCount(), 1u);

    releaseLate.count_down();
    ASSERT_TRUE(LateChildren::drain(hangGuard));
    EXPECT_TRUE(lateSawStop->load());
}

TEST_F(TaskGroupTest, WaitingGivesUpWhenTheCallerIsStopped) {
    TaskGroup<int> group;
    group.spawn([this](std::stop_token token) {
        clock.sleepOrThrow(1h, token);
        return 0;
    });
    std::stop_source caller;
    ASSERT_TRUE(clock.waitForSleepers(1));
    std::jthread stopper([&] {
        ASSERT_TRUE(clock.waitForSleepers(2)); // The child and the waiting caller.
        caller.request_stop();
    });
    EXPECT_FALSE(group.nextBefore(clock.monotonicNow() + 1h, clock, caller.get_token()));
    EXPECT_TRUE(group.gaveUp());
    EXPECT_TRUE(group.stopToken().stop_requested());
    EXPECT_FALSE(group.spawn([] { return 1; }));
}

TEST_F(TaskGroupTest, ChildExceptionsArriveAsValues) {
    TaskGroup<int> group;
    group.spawn([]() -> int { throw std::runtime_error("child failed"); });
    group.spawn([] { return 5; });
    group.spawn([]() -> int { throw CancellationError(); });
    auto results = group.collect();
    ASSERT_EQ(results.size(), 3u);
    std::sort(results.begin(), results.end(),
              [](const auto& a, const auto& b) { return a.index() < b.index(); });

    EXPECT_FALSE(results[0].hasValue());
    EXPECT_FALSE(results[0].wasCancelled());
    EXPECT_THROW(
        {
            try {
                (void)results[0].value();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "child failed");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(results[1].value(), 5);
    EXPECT_TRUE(results[2].wasCancelled());

    TaskGroup<void> voids;
    voids.spawn([] { throw std::logic_error("void child failed"); });
    auto failed = voids.next();
    ASSERT_TRUE(failed);
    EXPECT_THROW(failed->value(), std::logic_error);
}

TEST_F(TaskGroupTest, ChildrenInheritContextAndParentStop) {
    std::stop_source parent;
    TaskContext context;
    context.stopToken = parent.get_token();
    context.scanID = "scan-1";
    context.setValue("session", std::make_shared<std::string>("metadata"));
    TaskContext::Scope scope(context);

    std::optional<std::string> seenScanID;
    std::string seenSession;
    bool queuedChildRan = false;
    TaskGroup<int> group(1); // Follows the installed context's stop token.
    group.spawn([&](std::stop_token token) {
        const auto& inherited = TaskContext::current();
        seenScanID = inherited.scanID;
        if (const auto* session = inherited.value<std::shared_ptr<std::string>>("session")) {
            seenSession = **session;
        }
        clock.sleepOrThrow(1h, token);
        return 1;
    });
    group.spawn([&] {
        queuedChildRan = true;
        return 2;
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    parent.request_stop();

    const auto results = group.collect();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].wasCancelled());
    EXPECT_TRUE(results[1].wasCancelled());
    EXPECT_FALSE(queuedChildRan); // Never started once the group was stopped.
    EXPECT_EQ(seenScanID, "scan-1");
    EXPECT_EQ(seenSession, "metadata");

    // Work started outside a group starts with an empty context.
    std::optional<std::string> detachedScanID{"unset"};
    bool detachedStopPossible = true;
    std::jthread detached([&] {
        detachedScanID = TaskContext::current().scanID;
        detachedStopPossible = TaskContext::current().stopToken.stop_possible();
    });
    detached.join();
    EXPECT_EQ(detachedScanID, std::nullopt);
    EXPECT_FALSE(detachedStopPossible);
}

TEST_F(TaskGroupTest, DestructionStopsAndJoinsChildren) {
    std::atomic<bool> childEnded{false};
    {
        TaskGroup<void> group;
        group.spawn([&](std::stop_token token) {
            clock.sleep(1h, token);
            childEnded = true;
        });
        // A move-only child works too.
        group.spawn([owned = std::make_unique<int>(3)] { EXPECT_EQ(*owned, 3); });
        ASSERT_TRUE(clock.waitForSleepers(1));
    }
    EXPECT_TRUE(childEnded.load());
}

} // namespace
} // namespace veltrane
