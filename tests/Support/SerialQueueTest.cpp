#include "Veltrane/Support/SerialQueue.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/StartGate.h"

namespace veltrane {
namespace {

TEST(SerialQueue, RunsJobsInOrderAndFinishesQueuedWorkOnDestruction) {
    std::vector<int> order;
    std::thread::id workerThread;
    StartGate gate; // Outlives the queue, whose first job waits on it.
    {
        SerialQueue queue("order");
        queue.async([&] {
            workerThread = std::this_thread::get_id();
            gate.wait();
        });
        for (int i = 0; i < 50; ++i) {
            queue.async([&order, i] { order.push_back(i); });
        }
        gate.open();
        // Destruction waits for every queued job.
    }
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_NE(workerThread, std::this_thread::get_id());
}

TEST(SerialQueue, SyncReturnsValuesRethrowsAndRunsInlineFromTheQueue) {
    SerialQueue queue("sync");
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(queue.sync([] { return std::string("value"); }), "value");
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("job failed"); }),
                 std::runtime_error);
    // A job that syncs onto its own queue runs the inner job inline instead of deadlocking.
    const int nested =
        queue.sync([&] { return queue.isCurrent() ? queue.sync([] { return 3; }) : 0; });
    EXPECT_EQ(nested, 3);
    // Move-only jobs are accepted.
    EXPECT_EQ(queue.sync([owned = std::make_unique<int>(8)] { return *owned; }), 8);
}

TEST(SerialQueue, ThrowingJobIsReportedAndLaterJobsRun) {
    std::vector<std::string> failures;
    SerialQueue queue(
        "failing", [&](std::exception_ptr error) { failures.push_back(describeException(error)); });
    queue.async([] { throw std::runtime_error("async job failed"); });
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
    EXPECT_EQ(failures, std::vector<std::string>{"async job failed"});

    queue.shutdown();
    queue.shutdown();
    EXPECT_FALSE(queue.async([] {}));
    EXPECT_THROW(queue.sync([] { return 0; }), CancellationError);
}

} // namespace
} // namespace veltrane
