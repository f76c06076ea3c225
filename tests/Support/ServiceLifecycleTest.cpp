#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Support/SerialQueue.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Support/TimerThread.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

// Services are created and torn down repeatedly in tests and in the background scan; every
// teardown path (abandoned late children, queued work, pending timers, discarded main-thread jobs)
// must release what it owns. Run under the sanitizers this catches leaks and use-after-free.
TEST(ServiceLifecycle, CreateAndDestroyInALoop) {
    TestClock clock;
    std::atomic<int> queuedJobs{0};
    for (int round = 0; round < 200; ++round) {
        {
            // Gives up at once on a child that sleeps until stopped.
            TaskGroup<int> group(2);
            group.spawn([] { return 1; });
            group.spawn([&clock](std::stop_token token) {
                clock.sleep(1h, token);
                return 2;
            });
            group.spawn([] { return 3; }); // Queued behind the width, then dropped.
            (void)group.waitFor(0s, clock);
            EXPECT_TRUE(group.gaveUp());
        }
        {
            // Destroyed without giving up: stops and joins.
            TaskGroup<void> group;
            group.spawn([&clock](std::stop_token token) { clock.sleep(1h, token); });
        }
        {
            SerialQueue queue;
            queue.async([&] { ++queuedJobs; });
            queue.async([&] { ++queuedJobs; });
            EXPECT_EQ(queue.sync([round] { return round; }), round);
        }
        {
            TimerThread timer;
            timer.schedule(1h, [] {});
            timer.schedule(0ms, [] {});
        }
        {
            auto executor = std::make_unique<ManualMainExecutor>();
            executor->post([] {});
            executor->postAfter(1s, [] {});
            std::stop_source stop;
            std::jthread worker([&, posting = executor.get()] {
                EXPECT_FALSE(posting->invokeAndWait([] {}, stop.get_token()));
            });
            ASSERT_TRUE(executor->waitForPending(2));
            stop.request_stop();
            worker.join();
            executor->runPending();
        }
    }
    EXPECT_EQ(queuedJobs.load(), 400);
    EXPECT_TRUE(LateChildren::drain(30s));
    EXPECT_EQ(LateChildren::runningCount(), 0u);
}

} // namespace
} // namespace veltrane
