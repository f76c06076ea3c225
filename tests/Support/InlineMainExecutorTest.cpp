#include "Veltrane/Support/InlineMainExecutor.h"

#include <exception>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using namespace std::chrono_literals;

TEST(InlineMainExecutor, PostedJobsRunAtOnceOnTheCallingThreadAndFailuresGoToTheHandler) {
    InlineMainExecutor executor;
    std::vector<std::exception_ptr> failures;
    executor.setFailureHandler([&](std::exception_ptr error) { failures.push_back(error); });

    std::vector<int> order;
    executor.post([&] {
        order.push_back(1);
        executor.post([&] { order.push_back(2); }); // Nested: runs before the outer job goes on.
        order.push_back(3);
        throw std::runtime_error("posted job failed");
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(describeException(failures.front()), "posted job failed");

    // Every thread is the main thread: a worker's job runs on the worker.
    std::thread::id ranOn;
    bool workerIsMain = false;
    std::thread worker([&] {
        workerIsMain = executor.isMainThread();
        executor.post([&] { ranOn = std::this_thread::get_id(); });
    });
    const auto workerID = worker.get_id();
    worker.join();
    EXPECT_TRUE(workerIsMain);
    EXPECT_EQ(ranOn, workerID);
}

TEST(InlineMainExecutor, InvokeAndWaitRunsInlineUnlessStoppedFirst) {
    InlineMainExecutor executor;
    EXPECT_EQ(executor.invokeAndWait([] { return 7; }, {}), 7);
    EXPECT_THROW(executor.invokeAndWait([]() -> int { throw std::runtime_error("x"); }, {}),
                 std::runtime_error);

    std::stop_source stopped;
    stopped.request_stop();
    bool ran = false;
    EXPECT_FALSE(executor.invokeAndWait([&] { ran = true; }, stopped.get_token()));
    EXPECT_EQ(executor.invokeAndWait([&] { return 1; }, stopped.get_token()), std::nullopt);
    EXPECT_FALSE(ran);

    // Once started, a job finishes even when stop is requested meanwhile.
    std::stop_source during;
    EXPECT_TRUE(executor.invokeAndWait(
        [&] {
            during.request_stop();
            ran = true;
        },
        during.get_token()));
    EXPECT_TRUE(ran);
}

TEST(InlineMainExecutor, DelayedJobWaitsOnTheClockOnTheCallingThread) {
    TestClock clock;
    InlineMainExecutor executor(clock);
    const auto start = clock.monotonicNow();
    std::chrono::microseconds ranAt{-1};
    auto posting = std::async(std::launch::async, [&] {
        executor.postAfter(10s, [&] {
            ranAt =
                std::chrono::duration_cast<std::chrono::microseconds>(clock.monotonicNow() - start);
        });
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(9s);
    EXPECT_EQ(posting.wait_for(0ms), std::future_status::timeout);
    clock.advance(1s);
    posting.get();
    EXPECT_EQ(ranAt, std::chrono::microseconds(10s));

    // A delay that is already over (or negative) runs the job at once.
    bool ran = false;
    executor.postAfter(-1s, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace veltrane
