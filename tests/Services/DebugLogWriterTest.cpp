#include <atomic>
#include <future>
#include <latch>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/DebugLogWriter.h"
#include "Veltrane/Support/TaskContext.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Level = VeltraneDebugLogLevel;
namespace fs = std::filesystem;

std::vector<std::string> messages(const std::vector<VeltraneDebugLogEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.message);
    }
    return result;
}

class DebugLogWriterTest : public ::testing::Test {
protected:
    fs::path root() const { return sandbox / "Logs" / "Veltrane"; }

    testing::Sandbox sandbox;
    TestClock clock{fromUnixSeconds(1767323045.678)};
};

TEST_F(DebugLogWriterTest, SessionStartRecordsItsFirstLineInFull) {
    VeltraneDebugLogWriter writer(root(), DebugModeState(true), clock);
    ASSERT_TRUE(writer.startDebugSession("Veltrane 2.1 beta", "beta", "15.0.0"));
    writer.flush();
    const auto snapshot = writer.currentDebugLogSnapshot(1000);
    ASSERT_EQ(snapshot.entries.size(), 1U);
    const auto& first = snapshot.entries[0];
    EXPECT_EQ(first.category, "lifecycle");
    EXPECT_EQ(first.level, Level::info);
    EXPECT_EQ(first.recordedAt, "2026-01-02T03:04:05.678Z");
    EXPECT_EQ(first.message, "Debug session started; build=Veltrane 2.1 beta; channel=beta; "
                             "os=15.0.0; architecture=" +
                                 std::string(compiledArchitectureName()));
    EXPECT_TRUE(snapshot.isActive);
    EXPECT_TRUE(writer.store().hasSavedLog());
}

TEST_F(DebugLogWriterTest, DebugModeOffKeepsOnlyReducedEssentialLines) {
    VeltraneDebugLogWriter writer(root(), DebugModeState(false), clock);
    ASSERT_TRUE(writer.startDebugSession("Veltrane", "development", "15.0.0"));
    {
        TaskContext context;
        context.scanID = "scan-1";
        TaskContext::Scope scope(context);
        writer.record(Level::info, "scan", "Full scan started; root=/Users/alice/Applications.");
        writer.record(Level::info, "command", "Command started; tool=brew; timeoutSeconds=30.");
    }
    writer.record(Level::error, "network", "Request failed; host=example.com.");
    const auto snapshot = writer.currentDebugLogSnapshot(1000);
    EXPECT_FALSE(snapshot.isActive);
    EXPECT_EQ(messages(snapshot.entries),
              (std::vector<std::string>{"Application session started.",
                                        "Full scan started; routine diagnostics."}));
    // The reduced start line still opens the scan's trace.
    ASSERT_EQ(snapshot.recentScans.size(), 1U);
    EXPECT_EQ(snapshot.recentScans[0].scanID, "scan-1");
}

TEST_F(DebugLogWriterTest, RecordReturnsAtOnceAndLaterCallsSeeEveryEarlierLine) {
    std::latch release(1);
    std::atomic<bool> holding = true;
    VeltraneDebugLogWriter writer(root(), DebugModeState(true), clock, [&] {
        if (holding) {
            release.wait();
        }
    });
    ASSERT_TRUE(
        writer.startDebugSession("Veltrane", "beta", "15.0.0")); // Its line holds the queue.
    for (int index = 0; index < 5; ++index) {
        writer.record(Level::info, "network", "line " + std::to_string(index));
    }
    // Nothing has been built yet: the queue is held by the first job.
    EXPECT_TRUE(writer.store().activeDocument()->entries.empty());
    auto snapshot =
        std::async(std::launch::async, [&] { return writer.currentDebugLogSnapshot(1000); });
    holding = false;
    release.count_down();
    EXPECT_EQ(snapshot.get().entries.size(), 6U);
}

TEST_F(DebugLogWriterTest, EntriesAreSanitisedAndCutOnTheQueue) {
    VeltraneDebugLogWriter writer(root(), DebugModeState(true), clock);
    ASSERT_TRUE(writer.startDebugSession("Veltrane", "beta", "15.0.0"));
    TaskContext context;
    context.scanID = std::string(70, 's');
    TaskContext::Scope scope(context);
    writer.record(Level::warning, std::string(90, 'c'),
                  "Read /Users/alice/file; " + std::string(1001, 'x'));
    const auto entries = writer.currentDebugLogSnapshot(1000).entries;
    ASSERT_EQ(entries.size(), 2U);
    const auto& entry = entries[1];
    EXPECT_EQ(entry.level, Level::warning);
    EXPECT_EQ(entry.category, std::string(80, 'c'));
    EXPECT_EQ(entry.scanID, std::string(64, 's'));
    EXPECT_EQ(entry.message.size(), 1000U);
    EXPECT_EQ(entry.message.rfind("Read ~/file; ", 0), 0U);
}

// The writer redacts only the start of a long message, so a hostile 100 KB line does not hold the
// queue; where redaction shrinks what was kept, the cut is marked.
TEST_F(DebugLogWriterTest, LongMessagesAreCutBeforeRedaction) {
    VeltraneDebugLogWriter writer(root(), DebugModeState(true), clock);
    ASSERT_TRUE(writer.startDebugSession("Veltrane", "beta", "15.0.0"));
    std::string keyLikeWords;
    while (keyLikeWords.size() < 100 * 1024) {
        keyLikeWords += "a-";
    }
    writer.record(Level::info, "command", keyLikeWords + " token=hunter2");
    writer.record(Level::info, "command",
                  "Output; password=" + std::string(100 * 1024, 'x') + "\nlast line");
    const auto entries = writer.currentDebugLogSnapshot(1000).entries;
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[1].message, keyLikeWords.substr(0, 1000));
    EXPECT_EQ(entries[2].message, R"(Output; password="[redacted]"…)");
}

TEST_F(DebugLogWriterTest, LogSinkLevelsMapOntoTheDebugLogLevels) {
    VeltraneDebugLogWriter writer(root(), DebugModeState(true), clock);
    ASSERT_TRUE(writer.startDebugSession("Veltrane", "beta", "15.0.0"));
    LogSink& sink = writer;
    sink.write({.category = "network", .level = LogLevel::debug, .message = "d"});
    sink.write({.category = "network", .level = LogLevel::notice, .message = "n"});
    sink.write({.category = "network", .level = LogLevel::warning, .message = "w"});
    sink.write({.category = "network", .level = LogLevel::error, .message = "e"});
    const auto entries = writer.currentDebugLogSnapshot(4).entries;
    std::vector<Level> levels;
    for (const auto& entry : entries) {
        levels.push_back(entry.level);
    }
    EXPECT_EQ(levels, (std::vector<Level>{Level::info, Level::info, Level::warning, Level::error}));
}

TEST_F(DebugLogWriterTest, FlushWritesPendingLinesToDisk) {
    VeltraneDebugLogWriter writer(root(), DebugModeState(true), clock);
    ASSERT_TRUE(writer.startDebugSession("Veltrane", "beta", "15.0.0"));
    writer.record(Level::info, "network", "pending");
    writer.record(Level::info, "lifecycle", "Application terminating normally.");
    writer.record(Level::info, "network", "after the milestone");
    writer.flush();
    const auto written = loadDebugLogDocument(root() / "debug-session.json");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->entries.size(), 4U);
}

TEST_F(DebugLogWriterTest, FailedStartLeavesTheProcessRecordingNothing) {
    sandbox.writeFile("Logs/Veltrane", "not a folder");
    VeltraneDebugLogWriter writer(root(), DebugModeState(true), clock);
    EXPECT_FALSE(writer.startDebugSession("Veltrane", "beta", "15.0.0"));
    writer.record(Level::error, "network", "lost");
    const auto snapshot = writer.currentDebugLogSnapshot(1000);
    EXPECT_TRUE(snapshot.entries.empty());
    EXPECT_FALSE(snapshot.currentSessionID);
}

} // namespace
} // namespace veltrane
