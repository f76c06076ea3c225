#include "Veltrane/Support/TimerThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/StartGate.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

TEST(TimerThread, RunsJobsInDueOrder) {
    std::mutex mutex;
    std::vector<std::string> order;
    std::latch done(3);
    auto record = [&](std::string name) {
        return [&, name] {
            {
                std::lock_guard lock(mutex);
                order.push_back(name);
            }
            done.count_down();
        };
    };
    TimerThread timer;
    // The blocker holds the single timer thread until every job is scheduled, so the order
    // depends on the due times only. A due time counts from its own scheduling call, so the
    // expected order is worked out from when each call was made: a loaded machine may take a
    // while between the calls.
    StartGate scheduled;
    timer.schedule(0ms, [&] { scheduled.wait(); });
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> due;
    const auto scheduleRecorded = [&](std::chrono::milliseconds delay, std::string name) {
        due.emplace_back(std::chrono::steady_clock::now() + delay, name);
        timer.schedule(delay, record(std::move(name)));
    };
    scheduleRecorded(300ms, "late");
    scheduleRecorded(100ms, "early");
    scheduleRecorded(200ms, "middle");
    scheduled.open();
    done.wait();
    std::sort(due.begin(), due.end());
    std::vector<std::string> expected;
    for (const auto& entry : due) {
        expected.push_back(entry.second);
    }
    EXPECT_EQ(order, expected);
}

TEST(TimerThread, CancelledAndPendingJobsNeverRun) {
    std::atomic<bool> cancelledRan{false};
    std::atomic<bool> pendingRan{false};
    std::vector<std::string> failures;
    std::latch ran(1);
    {
        TimerThread timer(
            [&](std::exception_ptr error) { failures.push_back(describeException(error)); });
        const auto cancelled = timer.schedule(1h, [&] { cancelledRan = true; });
        EXPECT_NE(cancelled, TimerThread::invalidTimerID);
        EXPECT_TRUE(timer.cancel(cancelled));
        EXPECT_FALSE(timer.cancel(cancelled));

        const auto failing =
            timer.schedule(0ms, [] { throw std::runtime_error("kill pass failed"); });
        timer.schedule(0ms, [&] { ran.count_down(); });
        ran.wait();
        EXPECT_FALSE(timer.cancel(failing)); // Already ran.

        timer.schedule(1h, [&] { pendingRan = true; });
        EXPECT_EQ(timer.pendingCount(), 1u);
        // Destruction cancels the pending job.
    }
    EXPECT_FALSE(cancelledRan.load());
    EXPECT_FALSE(pendingRan.load());
    EXPECT_EQ(failures, std::vector<std::string>{"kill pass failed"});
}

TEST(TimerThread, CancellingTheJobTheTimerWaitsForKeepsItWorking) {
    TimerThread timer;
    const auto waitedFor = timer.schedule(1h, [] {});
    // Once this job has run, the timer thread is back to waiting for the one-hour job.
    std::latch passed(1);
    timer.schedule(0ms, [&] { passed.count_down(); });
    passed.wait();
    EXPECT_TRUE(timer.cancel(waitedFor));
    std::latch ran(1);
    timer.schedule(5ms, [&] { ran.count_down(); });
    ran.wait();
    EXPECT_EQ(timer.pendingCount(), 0u);
}

} // namespace
} // namespace veltrane
