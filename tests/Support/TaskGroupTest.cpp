#include "Veltrane/Support/TaskGroup.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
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

// Which thread ran a child, counting each thread once even when the system reuses its id.
struct ThreadSighting {
    std::thread::id id;
    bool firstChildOnThisThread = false;
};

ThreadSighting sightThread() {
    thread_local std::size_t childrenRunHere = 0;
    return {std::this_thread::get_id(), childrenRunHere++ == 0};
}

std::size_t threadsStarted(const std::vector<ThreadSighting>& sightings) {
    return static_cast<std::size_t>(std::count_if(
        sightings.begin(), sightings.end(), [](auto& s) { return s.firstChildOnThisThread; }));
}

TEST_F(TaskGroupTest, ChildrenRunOnAtMostWidthThreads) {
    constexpr std::size_t childCount = 1000;
    std::vector<ThreadSighting> sightings(childCount);
    TaskGroup<std::size_t> group(8);
    for (std::size_t i = 0; i < childCount; ++i) {
        group.spawn([i, &sightings] {
            sightings[i] = sightThread();
            return i;
        });
    }
    std::vector<bool> delivered(childCount, false);
    while (auto result = group.next()) {
        ASSERT_EQ(result->value(), result->index());
        delivered.at(result->index()) = true;
    }
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), true), childCount);
    std::set<std::thread::id> ids;
    for (const auto& sighting : sightings) {
        ids.insert(sighting.id);
    }
    EXPECT_LE(ids.size(), 8u);
    EXPECT_LE(threadsStarted(sightings), 8u);

    // A group without a width limit that never runs two children at once keeps one thread.
    std::vector<ThreadSighting> sequential(20);
    TaskGroup<void> unlimited;
    for (auto& sighting : sequential) {
        unlimited.spawn([&sighting] { sighting = sightThread(); });
        ASSERT_TRUE(unlimited.next());
    }
    EXPECT_EQ(threadsStarted(sequential), 1u);
}

// Lets children through only together; false when not all of them arrived within the hang guard.
class Rendezvous {
public:
    explicit Rendezvous(std::size_t count)
        : remaining_(count) {}

    bool arriveAndWait() {
        std::unique_lock lock(mutex_);
        if (--remaining_ == 0) {
            arrived_.notify_all();
        }
        return arrived_.wait_for(lock, hangGuard, [&] { return remaining_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::size_t remaining_;
};

TEST_F(TaskGroupTest, WaitingThreadsAllTakeChildrenSpawnedTogether) {
    constexpr std::size_t width = 4;
    std::vector<ThreadSighting> sightings;
    std::mutex sightingsMutex;
    TaskGroup<bool> group(width);
    // The first batch needs every thread at once; the second finds them all waiting and must
    // wake each of them, not run on one.
    for (int batch = 0; batch < 2; ++batch) {
        Rendezvous together(width);
        for (std::size_t i = 0; i < width; ++i) {
            group.spawn([&] {
                {
                    const std::lock_guard lock(sightingsMutex);
                    sightings.push_back(sightThread());
                }
                return together.arriveAndWait();
            });
        }
        for (std::size_t i = 0; i < width; ++i) {
            auto result = group.next();
            ASSERT_TRUE(result);
            EXPECT_TRUE(result->value()) << "batch " << batch;
        }
    }
    EXPECT_EQ(threadsStarted(sightings), width);
}

TEST_F(TaskGroupTest, AChildThatEndsLetsTheNextQueuedOneRunOnItsThread) {
    StartGate firstStarted;
    StartGate releaseFirst;
    std::atomic<bool> queuedStarted{false};
    ThreadSighting first;
    ThreadSighting queued;

    TaskGroup<int> group(1);
    group.spawn([&] {
        first = sightThread();
        firstStarted.open();
        releaseFirst.wait();
        return 1;
    });
    group.spawn([&] {
        queuedStarted = true;
        queued = sightThread();
        return 2;
    });
    firstStarted.wait();
    EXPECT_FALSE(queuedStarted.load()); // Held back by the width while the first runs.

    releaseFirst.open();
    const auto results = group.collect();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].value(), 1);
    EXPECT_EQ(results[1].value(), 2);
    EXPECT_EQ(queued.id, first.id);
    EXPECT_FALSE(queued.firstChildOnThisThread); // The same thread, not a new one.
}

TEST_F(TaskGroupTest, QueuedChildrenNeverRunOnceStopped) {
    std::atomic<int> queuedRuns{0};
    auto captured = std::make_shared<int>(0);
    {
        TaskGroup<int> group(1, std::stop_token{});
        group.spawn([this](std::stop_token token) {
            clock.sleepOrThrow(1h, token);
            return 0;
        });
        for (int i = 0; i < 3; ++i) {
            group.spawn([&queuedRuns, captured] { return ++queuedRuns; });
        }
        ASSERT_TRUE(clock.waitForSleepers(1));
        group.requestStop();
        // Spawned after the stop: answered at once, without waiting for a thread.
        const auto late = group.spawn([&queuedRuns] { return ++queuedRuns; });
        ASSERT_TRUE(late);

        const auto results = group.collect();
        ASSERT_EQ(results.size(), 5u);
        for (const auto& result : results) {
            EXPECT_TRUE(result.wasCancelled()) << "child " << result.index();
        }
        EXPECT_EQ(queuedRuns.load(), 0);
        // Their functions went before their outcomes were handed over.
        EXPECT_EQ(captured.use_count(), 1);
    }

    // Destruction drops queued children without running them.
    StartGate started;
    {
        TaskGroup<void> group(1, std::stop_token{});
        group.spawn([&](std::stop_token token) {
            started.open();
            clock.sleep(1h, token);
        });
        group.spawn([&queuedRuns, captured] { ++queuedRuns; });
        started.wait();
    }
    EXPECT_EQ(queuedRuns.load(), 0);
    EXPECT_EQ(captured.use_count(), 1);
}

TEST_F(TaskGroupTest, GivingUpLeavesOnlyChildrenStillRunningLate) {
    std::latch releaseLate(1);
    auto lateCapture = std::make_shared<int>(0);
    const auto deafChild = [&releaseLate](StartGate& started) {
        started.open();
        releaseLate.wait(); // Deaf to stop until the test lets it go.
        return 0;
    };
    {
        // Three threads, two of them waiting for work when the group gives up.
        TaskGroup<int> group(3, std::stop_token{});
        std::vector<StartGate> started(3);
        StartGate releaseQuick;
        for (const int i : {0, 1}) {
            group.spawn([&, i] {
                started[i].open();
                releaseQuick.wait();
                return i;
            });
        }
        group.spawn([&, lateCapture] { return deafChild(started[2]); });
        for (auto& gate : started) {
            gate.wait();
        }
        releaseQuick.open();
        ASSERT_TRUE(group.next());
        ASSERT_TRUE(group.next());
        group.abandon();
        EXPECT_TRUE(group.gaveUp());
        EXPECT_FALSE(group.next());
    }
    // The waiting threads were joined: only the child still running is late.
    EXPECT_EQ(LateChildren::runningCount(), 1u);

    std::atomic<bool> queuedRan{false};
    {
        TaskGroup<int> group(1, std::stop_token{});
        StartGate started;
        group.spawn([&, lateCapture] { return deafChild(started); });
        group.spawn([&queuedRan, lateCapture] {
            queuedRan = true;
            return 1;
        });
        started.wait();
        group.abandon();
    }
    EXPECT_EQ(LateChildren::runningCount(), 2u);

    releaseLate.count_down();
    ASSERT_TRUE(LateChildren::drain(hangGuard));
    EXPECT_EQ(LateChildren::runningCount(), 0u);
    EXPECT_FALSE(queuedRan.load());        // Dropped when the group gave up.
    EXPECT_EQ(lateCapture.use_count(), 1); // Dropped outcomes and functions are gone.
}

TEST_F(TaskGroupTest, AFailingChildLeavesItsThreadToTheNext) {
    TaskGroup<int> group(1);
    group.spawn([]() -> int { throw std::runtime_error("first failed"); });
    group.spawn([] { return 2; });
    group.spawn([]() -> int { throw CancellationError(); });
    group.spawn([] { return 4; });
    const auto results = group.collect();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_THROW((void)results[0].value(), std::runtime_error);
    EXPECT_FALSE(results[0].wasCancelled());
    EXPECT_EQ(results[1].value(), 2);
    EXPECT_TRUE(results[2].wasCancelled());
    EXPECT_EQ(results[3].value(), 4);
}

TEST_F(TaskGroupTest, EachChildOnASharedThreadSeesOnlyItsOwnContext) {
    std::vector<std::optional<std::string>> seen(3, std::string("unset"));
    TaskGroup<void> group(1, std::stop_token{});
    const auto spawnRecording = [&](std::size_t slot) {
        group.spawn([&seen, slot] { seen[slot] = TaskContext::current().scanID; });
    };
    StartGate release;
    group.spawn([&] { release.wait(); }); // Holds the one thread until all three are queued.
    for (const std::size_t slot : {0, 1}) {
        TaskContext context;
        context.scanID = "scan-" + std::to_string(slot);
        const TaskContext::Scope scope(context);
        spawnRecording(slot);
    }
    spawnRecording(2);
    release.open();
    ASSERT_EQ(group.collect().size(), 4u);
    EXPECT_EQ(seen[0], "scan-0");
    EXPECT_EQ(seen[1], "scan-1");
    EXPECT_EQ(seen[2], std::nullopt);
}

TEST_F(TaskGroupTest, NestedGroupsWaitingOnEachOtherDoNotDeadlock) {
    // Every outer child blocks on an inner group of its own. On threads shared between groups,
    // the outer children would hold every thread while their inner children wait for one.
    constexpr int outerCount = 16;
    constexpr int innerCount = 8;
    TaskGroup<int> outer(2);
    for (int o = 0; o < outerCount; ++o) {
        outer.spawn([o] {
            TaskGroup<int> inner(2);
            for (int i = 0; i < innerCount; ++i) {
                inner.spawn([o, i] { return o * innerCount + i; });
            }
            int sum = 0;
            for (const auto& result : inner.collect()) {
                sum += result.value();
            }
            return sum;
        });
    }
    int total = 0;
    for (const auto& result : outer.collect()) {
        total += result.value();
    }
    constexpr int count = outerCount * innerCount;
    EXPECT_EQ(total, count * (count - 1) / 2);
}

} // namespace
} // namespace veltrane
