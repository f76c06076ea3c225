#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/ManualMainExecutor.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

TEST(ManualMainExecutor, DelayedJobsRunInTimeOrderAsTheClockAdvances) {
    ManualMainExecutor executor;
    const auto start = executor.clock().monotonicNow();
    std::vector<std::pair<std::string, std::chrono::microseconds>> ran;
    auto record = [&](std::string name) {
        return [&, name] {
            ran.emplace_back(name, std::chrono::duration_cast<std::chrono::microseconds>(
                                       executor.clock().monotonicNow() - start));
        };
    };
    executor.postAfter(30ms, record("c"));
    executor.postAfter(10ms, record("a"));
    executor.postAfter(10ms, record("b")); // Same time as "a": posting order.
    executor.postAfter(20ms, [&] {
        record("x")();
        executor.postAfter(5ms, record("y")); // Due inside the same advance.
        executor.post(record("z"));
    });

    EXPECT_EQ(executor.runPending(), 0u); // Nothing is due before the clock moves.
    EXPECT_EQ(executor.advance(15ms), 2u);
    EXPECT_EQ(executor.advance(100ms), 4u);

    const std::vector<std::pair<std::string, std::chrono::microseconds>> expected{
        {"a", 10ms}, {"b", 10ms}, {"x", 20ms}, {"z", 20ms}, {"y", 25ms}, {"c", 30ms}};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(executor.clock().monotonicNow() - start, 115ms);
    EXPECT_EQ(executor.delayedCount(), 0u);
}

TEST(ManualMainExecutor, RunPendingRunsJobsPostedWhileRunningAndSurvivesThrowingJobs) {
    ManualMainExecutor executor;
    std::vector<std::exception_ptr> failures;
    executor.setFailureHandler([&](std::exception_ptr error) { failures.push_back(error); });
    std::vector<int> order;
    executor.post([&] {
        order.push_back(1);
        executor.post([&] { order.push_back(3); });
        throw std::runtime_error("first job failed");
    });
    executor.post([&] { order.push_back(2); });

    EXPECT_EQ(executor.runPending(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(describeException(failures.front()), "first job failed");
    EXPECT_EQ(executor.runPending(), 0u);
}

TEST(ManualMainExecutor, InvokeAndWaitRunsInlineOnMain) {
    ManualMainExecutor executor;
    bool ran = false;
    EXPECT_TRUE(executor.invokeAndWait([&] { ran = true; }, {}));
    EXPECT_TRUE(ran); // Without any pumping.
    EXPECT_EQ(executor.invokeAndWait([] { return 7; }, {}), 7);
    EXPECT_THROW(executor.invokeAndWait([]() -> int { throw std::runtime_error("x"); }, {}),
                 std::runtime_error);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(executor.invokeAndWait([&] { ran = false; }, stopped.get_token()));
    EXPECT_TRUE(ran);
}

TEST(ManualMainExecutor, InvokeAndWaitFromWorkerRunsOnMainAndCarriesValueOrException) {
    ManualMainExecutor executor;
    std::optional<int> value;
    std::string error;
    std::atomic<bool> finished{false};
    bool ranOnMain = false;
    std::jthread worker([&] {
        value = executor.invokeAndWait(
            [&] {
                ranOnMain = executor.isMainThread();
                return 42;
            },
            {});
        try {
            executor.invokeAndWait([] { throw std::runtime_error("failed on main"); }, {});
        } catch (const std::runtime_error& failure) {
            error = failure.what();
        }
        finished = true;
        executor.wake();
    });
    ASSERT_TRUE(executor.runUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(error, "failed on main");
}

TEST(ManualMainExecutor, InvokeAndWaitGivesUpWhenStoppedBeforeTheJobRuns) {
    ManualMainExecutor executor;
    std::stop_source stop;
    bool jobRan = false;
    std::optional<bool> returned;
    std::jthread worker(
        [&] { returned = executor.invokeAndWait([&] { jobRan = true; }, stop.get_token()); });
    ASSERT_TRUE(executor.waitForPending(1));
    stop.request_stop();
    worker.join();
    EXPECT_EQ(returned, false);
    executor.runPending(); // The abandoned job must never run, also when main gets to it.
    EXPECT_FALSE(jobRan);
}

TEST(ManualMainExecutor, DestructionReleasesAWaiterWhoseJobNeverRan) {
    auto executor = std::make_unique<ManualMainExecutor>();
    MainExecutor* posting = executor.get();
    bool jobRan = false;
    std::optional<bool> returned;
    std::jthread worker([&] { returned = posting->invokeAndWait([&] { jobRan = true; }, {}); });
    ASSERT_TRUE(executor->waitForPending(1));
    executor.reset();
    worker.join();
    EXPECT_EQ(returned, false);
    EXPECT_FALSE(jobRan);
}

TEST(ManualMainExecutor, PumpingBelongsToTheMainThread) {
    ManualMainExecutor executor;
    std::jthread other([&] {
        EXPECT_FALSE(executor.isMainThread());
        EXPECT_THROW(executor.runPending(), std::logic_error);
        EXPECT_THROW(executor.advance(1s), std::logic_error);
        executor.becomeMainThread();
        EXPECT_TRUE(executor.isMainThread());
        executor.post([] {});
        EXPECT_EQ(executor.runPending(), 1u);
    });
    other.join();
    EXPECT_FALSE(executor.isMainThread());
    // A condition that never holds ends at the hang guard instead of hanging.
    executor.becomeMainThread();
    EXPECT_FALSE(executor.runUntil([] { return false; }, 20ms));
}

} // namespace
} // namespace veltrane
