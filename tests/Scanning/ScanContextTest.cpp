#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/ScanContext.h"
#include "Veltrane/Support/ManualMainExecutor.h"

#include "tests/support/LogCapture.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

TEST(ScanContext, WithoutAMainThreadJobsRunInlineAndAStopSkipsThem) {
    const ScanContext context;
    EXPECT_FALSE(context.hasMainThread());
    EXPECT_EQ(&context.clock(), &systemClock());

    // A worker's job runs on the worker, at once.
    std::thread::id ranOn;
    std::thread worker([&] {
        EXPECT_TRUE(
            context.mainExecutor().invokeAndWait([&] { ranOn = std::this_thread::get_id(); }, {}));
    });
    const auto workerID = worker.get_id();
    worker.join();
    EXPECT_EQ(ranOn, workerID);

    std::stop_source stopped;
    stopped.request_stop();
    bool ran = false;
    EXPECT_FALSE(context.mainExecutor().invokeAndWait([&] { ran = true; }, stopped.get_token()));
    EXPECT_FALSE(ran);

    // Copies share the executor.
    const ScanContext copy = context;
    EXPECT_EQ(&copy.mainExecutor(), &context.mainExecutor());
}

TEST(ScanContext, GivenMainExecutorAndClockAreTheOnesUsed) {
    TestClock clock;
    ManualMainExecutor main(clock);
    ScanContext context;
    context.setClock(clock);
    EXPECT_EQ(&context.clock(), &clock);
    context.setMainExecutor(main);
    EXPECT_TRUE(context.hasMainThread());
    EXPECT_EQ(&context.mainExecutor(), &main);
    // A clock set afterwards leaves the given executor in place.
    TestClock later;
    context.setClock(later);
    EXPECT_EQ(&context.mainExecutor(), &main);

    // Off the main thread a job waits for the main thread to run it.
    bool ranOnMain = false;
    auto pending = std::async(std::launch::async, [&] {
        return context.mainExecutor().invokeAndWait([&] { ranOnMain = main.isMainThread(); }, {});
    });
    ASSERT_TRUE(main.runUntil([&] { return ranOnMain; }));
    EXPECT_TRUE(pending.get());
}

TEST(ScanContext, InlineExecutorWaitsDelayedJobsOnTheContextsClock) {
    TestClock clock;
    ScanContext context;
    context.setClock(clock);
    bool ran = false;
    auto posting = std::async(std::launch::async,
                              [&] { context.mainExecutor().postAfter(5s, [&] { ran = true; }); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(5s);
    posting.get();
    EXPECT_TRUE(ran);
}

TEST(ScanContext, RecordWritesToTheLogWithItsLevelAndDeadlinesWaitOnTheClock) {
    ScanContext context;
    context.record(VeltraneDebugLogLevel::error, "scan-root", "Dropped: no log yet.");
    testing::LogCapture log;
    context.log = &log;
    context.record(VeltraneDebugLogLevel::info, "scan-root", "Started.");
    context.record(VeltraneDebugLogLevel::warning, "scan-root", "Root skipped.");
    context.record(VeltraneDebugLogLevel::error, "scan-inventory", "Broken.");
    EXPECT_EQ(log.entries(), (std::vector<LogEntry>{
                                 {"scan-root", LogLevel::info, "Started."},
                                 {"scan-root", LogLevel::warning, "Root skipped."},
                                 {"scan-inventory", LogLevel::error, "Broken."},
                             }));

    TestClock clock;
    context.setClock(clock);
    const auto deadline = context.deadline(2'500'000'000);
    auto waiting = std::async(std::launch::async, [&] { deadline({}); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(2s);
    EXPECT_EQ(waiting.wait_for(0ms), std::future_status::timeout);
    clock.advance(500ms);
    waiting.get();
}

} // namespace
} // namespace veltrane
