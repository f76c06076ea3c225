#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/DebugLogStore.h"
#include "Veltrane/Support/FileIO.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Level = VeltraneDebugLogLevel;
namespace fs = std::filesystem;

const Date sessionStart = fromUnixSeconds(1767323045.678);

VeltraneDebugLogEntry line(Level level, std::string category, std::string message,
                           std::optional<std::string> scanID = std::nullopt) {
    return {.recordedAt = "2026-01-02T03:04:05.678Z",
            .level = level,
            .category = std::move(category),
            .message = std::move(message),
            .scanID = std::move(scanID)};
}

VeltraneDebugLogEntry info(std::string category, std::string message,
                           std::optional<std::string> scanID = std::nullopt) {
    return line(Level::info, std::move(category), std::move(message), std::move(scanID));
}

std::vector<std::string> messages(const std::vector<VeltraneDebugLogEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.message);
    }
    return result;
}

std::optional<VeltraneDebugLogDocument> fileDocument(const fs::path& file) {
    return decodeDebugLogDocument(readLogFileData(file));
}

class DebugLogStoreTest : public ::testing::Test {
protected:
    // For tests that append hundreds of milestone lines: with the folder gone every write fails
    // at once, so each append costs no disk round trip.
    void makeWritesFail() { fs::remove_all(root()); }

    fs::path root() const { return sandbox / "Logs" / "Veltrane"; }

    void start(VeltraneDebugLogStore& store) {
        store.startSession(*UUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), sessionStart);
    }

    testing::Sandbox sandbox;
};

TEST_F(DebugLogStoreTest, FirstLaunchCreatesFolderAndEmptySessionFile) {
    VeltraneDebugLogStore store(root());
    start(store);

    const auto written = fileDocument(store.sessionFileURL());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->sessionID, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(written->startedAt, "2026-01-02T03:04:05.678Z");
    EXPECT_TRUE(written->entries.empty());
    EXPECT_FALSE(fs::exists(store.previousSessionFileURL()));
    EXPECT_TRUE(store.recentScans().empty());
    // Compact, keys sorted.
    const auto text = stringFromData(*readLogFileData(store.sessionFileURL()));
    EXPECT_EQ(text, R"({"entries":[],"sessionID":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",)"
                    R"("startedAt":"2026-01-02T03:04:05.678Z"})");
}

TEST_F(DebugLogStoreTest, EachLaunchRotatesTheCurrentFileToPrevious) {
    for (int launch = 1; launch <= 3; ++launch) {
        VeltraneDebugLogStore store(root());
        start(store);
        store.append(line(Level::error, "lifecycle", "launch " + std::to_string(launch)));
    }
    const auto previous = fileDocument(root() / "debug-previous-session.json");
    const auto current = fileDocument(root() / "debug-session.json");
    ASSERT_TRUE(previous && current);
    EXPECT_EQ(messages(previous->entries), std::vector<std::string>{"launch 2"});
    EXPECT_EQ(messages(current->entries), std::vector<std::string>{"launch 3"});
}

TEST_F(DebugLogStoreTest, MalformedCurrentFileIsStillRotatedAndReadsAsNothing) {
    sandbox.writeFile("Logs/Veltrane/debug-session.json", "{not json");
    VeltraneDebugLogStore store(root());
    start(store);
    EXPECT_EQ(stringFromData(*readLogFileData(store.previousSessionFileURL())), "{not json");
    EXPECT_FALSE(loadDebugLogDocument(store.previousSessionFileURL()));
}

TEST_F(DebugLogStoreTest, RotationFailureLeavesTheProcessWithoutSession) {
    sandbox.writeFile("Logs/Veltrane/debug-session.json", "{}");
    // A non-empty folder where the previous session file goes cannot be removed.
    sandbox.writeFile("Logs/Veltrane/debug-previous-session.json/keep", "x");
    VeltraneDebugLogStore store(root());
    EXPECT_THROW(start(store), FileIOError);
    EXPECT_FALSE(store.activeDocument());
    store.append(line(Level::error, "lifecycle", "dropped"));
    EXPECT_FALSE(store.activeDocument());
    EXPECT_EQ(store.pendingEntryCount(), 0U);
}

TEST_F(DebugLogStoreTest, FolderThatCannotBeCreatedThrows) {
    sandbox.writeFile("Logs/Veltrane", "a file, not a folder");
    VeltraneDebugLogStore store(root());
    EXPECT_THROW(start(store), FileIOError);
    EXPECT_FALSE(store.activeDocument());
}

TEST_F(DebugLogStoreTest, EntriesBeforeSessionStartAreDropped) {
    VeltraneDebugLogStore store(root());
    store.append(line(Level::error, "lifecycle", "too early"));
    start(store);
    EXPECT_TRUE(store.activeDocument()->entries.empty());
}

TEST_F(DebugLogStoreTest, EvictionPrefersDetectionDecisionThenChattyThenOrdinaryInfo) {
    VeltraneDebugLogStore store(root(), readLogFileData, 4, 1000);
    start(store);
    store.append(info("command", "old command"));
    store.append(info("lifecycle", "kept lifecycle"));
    store.append(info("detection-decision", "decision"));
    store.append(info("scan-root", "ordinary"));
    store.append(info("network", "fifth"));
    EXPECT_EQ(messages(store.activeDocument()->entries),
              (std::vector<std::string>{"old command", "kept lifecycle", "ordinary", "fifth"}));
    store.append(info("operation", "sixth"));
    EXPECT_EQ(messages(store.activeDocument()->entries),
              (std::vector<std::string>{"kept lifecycle", "ordinary", "fifth", "sixth"}));
    store.append(info("operation-result", "seventh"));
    EXPECT_EQ(messages(store.activeDocument()->entries),
              (std::vector<std::string>{"kept lifecycle", "ordinary", "sixth", "seventh"}));
    store.append(info("update-session-performance", "eighth"));
    EXPECT_EQ(messages(store.activeDocument()->entries),
              (std::vector<std::string>{"kept lifecycle", "sixth", "seventh", "eighth"}));
}

TEST_F(DebugLogStoreTest, ThousandAndFirstEntryEvictsExactlyOne) {
    VeltraneDebugLogStore store(root());
    start(store);
    makeWritesFail();
    store.append(info("command", "oldest command"));
    for (int index = 0; index < 998; ++index) {
        store.append(line(Level::warning, "scan", "w" + std::to_string(index)));
    }
    store.append(info("detection-decision", "decision"));
    ASSERT_EQ(store.activeDocument()->entries.size(), 1000U);
    store.append(line(Level::error, "scan", "newest"));
    const auto entries = store.activeDocument()->entries;
    ASSERT_EQ(entries.size(), 1000U);
    EXPECT_EQ(entries.front().message, "oldest command");
    EXPECT_EQ(entries.back().message, "newest");
    EXPECT_EQ(entries[998].message, "w997");
}

TEST_F(DebugLogStoreTest, SessionOfWarningsAndErrorsLosesItsOldest) {
    VeltraneDebugLogStore store(root(), readLogFileData, 3, 1000);
    start(store);
    store.append(line(Level::error, "lifecycle", "a"));
    store.append(line(Level::warning, "network", "b"));
    store.append(line(Level::error, "operation", "c"));
    store.append(line(Level::warning, "scan", "d"));
    EXPECT_EQ(messages(store.activeDocument()->entries), (std::vector<std::string>{"b", "c", "d"}));
}

TEST_F(DebugLogStoreTest, RepeatedScanPhaseLineIsDroppedOnlyWhenDirectlyRepeated) {
    VeltraneDebugLogStore store(root());
    start(store);
    store.append(info("scan-phase", "Scan progress; phase=loadingCatalog.", "s1"));
    store.append(info("scan-phase", "Scan progress; phase=loadingCatalog.", "s1"));
    EXPECT_EQ(store.activeDocument()->entries.size(), 1U);
    store.append(info("scan-phase", "Scan progress; phase=loadingCatalog.", "s2"));
    EXPECT_EQ(store.activeDocument()->entries.size(), 2U);
    store.append(info("network", "between"));
    store.append(info("scan-phase", "Scan progress; phase=loadingCatalog.", "s2"));
    EXPECT_EQ(store.activeDocument()->entries.size(), 4U);
    // Both without scan id count as the same.
    store.append(info("scan-phase", "p"));
    store.append(info("scan-phase", "p"));
    EXPECT_EQ(store.activeDocument()->entries.size(), 5U);
}

TEST_F(DebugLogStoreTest, ScanTracesOpenOnStartLinesAndKeepTheLastThree) {
    VeltraneDebugLogStore store(root());
    start(store);
    store.append(info("command", "no trace yet", "s0"));
    EXPECT_TRUE(store.recentScans().empty());
    EXPECT_EQ(store.activeDocument()->entries.size(), 1U);

    store.append(info("scan", "Full scan started; applications=3.", "s1"));
    store.append(info("command", "Command started; tool=brew.", "s1"));
    store.append(info("network", "not a scan line", "s1"));
    store.append(line(Level::warning, "network", "warning joins", "s1"));
    store.append(info("scan-provider", "provider line", "s1"));
    auto traces = store.recentScans();
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].scanID, "s1");
    EXPECT_EQ(traces[0].startedAt, "2026-01-02T03:04:05.678Z");
    EXPECT_EQ(messages(traces[0].entries),
              (std::vector<std::string>{"Full scan started; applications=3.",
                                        "Command started; tool=brew.", "warning joins",
                                        "provider line"}));

    store.append(info("scan", "Tracked scan started.", "s2"));
    store.append(info("scan", "Tracked scan started.", "s3"));
    store.append(info("scan", "Tracked scan started.", "s4"));
    traces = store.recentScans();
    ASSERT_EQ(traces.size(), 3U);
    EXPECT_EQ(traces[0].scanID, "s2");
    EXPECT_EQ(traces[2].scanID, "s4");

    // The history is written with the next write and read back at the next launch.
    store.flush();
    VeltraneDebugLogStore next(root());
    EXPECT_EQ(next.loadScanHistory(), traces);
}

TEST_F(DebugLogStoreTest, LongTraceLosesItsOldestNonScanEntry) {
    VeltraneDebugLogStore store(root(), readLogFileData, 5000, 100000);
    start(store);
    makeWritesFail();
    store.append(info("scan", "Tracked scan started.", "s"));
    store.append(info("command", "first command", "s"));
    for (int index = 0; index < 598; ++index) {
        store.append(info("scan", "scan " + std::to_string(index), "s"));
    }
    ASSERT_EQ(store.recentScans()[0].entries.size(), 600U);
    store.append(info("scan-phase", "601st", "s"));
    auto entries = store.recentScans()[0].entries;
    ASSERT_EQ(entries.size(), 600U);
    EXPECT_EQ(entries[0].message, "Tracked scan started.");
    EXPECT_EQ(entries[1].message, "scan 0");
    // The newest non-"scan" line goes next; with only "scan" lines left, the first one goes.
    store.append(info("scan", "602nd", "s"));
    entries = store.recentScans()[0].entries;
    EXPECT_EQ(entries[0].message, "Tracked scan started.");
    EXPECT_EQ(entries[entries.size() - 2].message, "scan 597");
    store.append(info("scan", "603rd", "s"));
    entries = store.recentScans()[0].entries;
    ASSERT_EQ(entries.size(), 600U);
    EXPECT_EQ(entries[0].message, "scan 0");
    EXPECT_EQ(entries.back().message, "603rd");
}

TEST_F(DebugLogStoreTest, MilestonesAreWrittenAtOnceOtherLinesEveryThirtySecond) {
    VeltraneDebugLogStore store(root());
    start(store);
    const auto writtenCount = [&] { return fileDocument(store.sessionFileURL())->entries.size(); };
    for (int index = 0; index < 31; ++index) {
        store.append(info("network", "n" + std::to_string(index)));
    }
    EXPECT_EQ(writtenCount(), 0U);
    EXPECT_EQ(store.pendingEntryCount(), 31U);
    store.append(info("network", "32nd"));
    EXPECT_EQ(writtenCount(), 32U);
    EXPECT_EQ(store.pendingEntryCount(), 0U);

    store.append(line(Level::error, "network", "error"));
    EXPECT_EQ(writtenCount(), 33U);
    store.append(info("scan-provider", "Update source check started; source=npm;"));
    EXPECT_EQ(writtenCount(), 34U);
    store.append(info("scan-provider", "Update source check completed; source=npm;"));
    EXPECT_EQ(writtenCount(), 34U);
    store.flush();
    EXPECT_EQ(writtenCount(), 35U);
}

TEST_F(DebugLogStoreTest, WriteFailureKeepsCountingUntilAWriteSucceeds) {
    VeltraneDebugLogStore store(root());
    start(store);
    // A non-empty folder in the session file's place makes every write fail.
    fs::remove(store.sessionFileURL());
    sandbox.writeFile("Logs/Veltrane/debug-session.json/block", "x");
    store.append(line(Level::error, "network", "first"));
    store.append(line(Level::error, "network", "second"));
    EXPECT_EQ(store.pendingEntryCount(), 2U);
    store.flush();
    EXPECT_EQ(store.pendingEntryCount(), 2U);

    fs::remove_all(store.sessionFileURL());
    store.flush();
    EXPECT_EQ(store.pendingEntryCount(), 0U);
    EXPECT_EQ(messages(fileDocument(store.sessionFileURL())->entries),
              (std::vector<std::string>{"first", "second"}));
}

TEST_F(DebugLogStoreTest, SnapshotJoinsPreviousAndCurrentAndHonoursTheLimit) {
    {
        VeltraneDebugLogStore store(root());
        start(store);
        store.append(line(Level::error, "lifecycle", "old 1"));
        store.append(line(Level::error, "lifecycle", "old 2"));
    }
    VeltraneDebugLogStore store(root());
    start(store);
    store.append(line(Level::error, "lifecycle", "new 1"));

    auto snapshot = store.snapshot(true, 1000);
    EXPECT_TRUE(snapshot.isActive);
    EXPECT_EQ(messages(snapshot.entries), (std::vector<std::string>{"old 1", "old 2", "new 1"}));
    EXPECT_EQ(snapshot.currentSessionID, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_TRUE(snapshot.previousSessionID);
    EXPECT_EQ(messages(store.snapshot(false, 2).entries),
              (std::vector<std::string>{"old 2", "new 1"}));
    EXPECT_TRUE(store.snapshot(false, 0).entries.empty());
    EXPECT_TRUE(store.snapshot(false, -3).entries.empty());
}

TEST_F(DebugLogStoreTest, SnapshotWithoutSessionReadsBothFilesAndScanHistory) {
    {
        VeltraneDebugLogStore store(root());
        start(store);
        store.append(info("scan", "Tracked scan started.", "s1"));
    }
    VeltraneDebugLogStore store(root());
    const auto snapshot = store.snapshot(false, 1000);
    EXPECT_EQ(messages(snapshot.entries), std::vector<std::string>{"Tracked scan started."});
    EXPECT_TRUE(snapshot.currentSessionID);
    EXPECT_FALSE(snapshot.previousSessionID);
    ASSERT_EQ(snapshot.recentScans.size(), 1U);
    EXPECT_EQ(snapshot.recentScans[0].scanID, "s1");
}

TEST_F(DebugLogStoreTest, HandEditedFileIsReadBackRedactedAndCut) {
    const std::string longMessage =
        "Opened /Users/alice/Documents/secret.txt; " + std::string(1200, 'x');
    VeltraneDebugLogDocument document{
        .sessionID = "id",
        .startedAt = "2026-01-02T03:04:05.678Z",
        .entries = {line(Level::info, "scan", longMessage)},
    };
    writeDebugLogDocument(document, sandbox / "edited.json");
    const auto loaded = loadDebugLogDocument(sandbox / "edited.json");
    ASSERT_TRUE(loaded);
    const auto& message = loaded->entries.at(0).message;
    EXPECT_EQ(message.find("alice"), std::string::npos);
    EXPECT_EQ(message.rfind("Opened ~/Documents/secret.txt; ", 0), 0U);
    EXPECT_EQ(message.size(), 1000U);
}

TEST_F(DebugLogStoreTest, DocumentWithUnknownLevelOrMissingKeyReadsAsNothing) {
    const auto bad = sandbox.writeFile(
        "bad-level.json",
        R"({"entries":[{"category":"c","level":"debug","message":"m","recordedAt":"t"}],)"
        R"("sessionID":"s","startedAt":"t"})");
    const auto missing = sandbox.writeFile("missing.json", R"({"entries":[],"sessionID":"s"})");
    EXPECT_FALSE(loadDebugLogDocument(bad));
    EXPECT_FALSE(loadDebugLogDocument(missing));
    EXPECT_FALSE(loadDebugLogDocument(sandbox / "absent.json"));
}

TEST_F(DebugLogStoreTest, HasSavedLogAnswersFromMemoryOrFromTheFiles) {
    {
        VeltraneDebugLogStore store(root());
        EXPECT_FALSE(store.hasSavedLog());
        start(store);
        EXPECT_FALSE(store.hasSavedLog());
        store.append(line(Level::error, "lifecycle", "written"));
        EXPECT_TRUE(store.hasSavedLog());
    }
    VeltraneDebugLogStore withoutSession(root());
    EXPECT_TRUE(withoutSession.hasSavedLog());

    // An active empty session still counts the previous launch's lines.
    VeltraneDebugLogStore next(root());
    start(next);
    EXPECT_TRUE(next.hasSavedLog());
}

TEST_F(DebugLogStoreTest, SavedLogTestDecodesAnUnchangedFileOnce) {
    int reads = 0;
    VeltraneDebugLogStore store(root(), [&](const fs::path& file) {
        ++reads;
        return readLogFileData(file);
    });
    VeltraneDebugLogDocument document{.sessionID = "s", .startedAt = "t", .entries = {}};
    fs::create_directories(root());
    const auto file = store.sessionFileURL();
    writeDebugLogDocument(document, file);

    EXPECT_FALSE(store.savedLogHasEntries(file));
    EXPECT_FALSE(store.savedLogHasEntries(file));
    EXPECT_EQ(reads, 1);

    document.entries.push_back(info("scan", "now with an entry"));
    writeDebugLogDocument(document, file);
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_TRUE(store.savedLogHasEntries(file));
    EXPECT_EQ(reads, 2);

    fs::remove(file);
    EXPECT_FALSE(store.savedLogHasEntries(file));
    EXPECT_EQ(reads, 2);
}

TEST(DebugLogStoreRulesTest, WriteMilestones) {
    struct Case {
        VeltraneDebugLogEntry entry;
        bool milestone;
    };
    const std::vector<Case> cases = {
        {line(Level::warning, "network", "x"), true},
        {line(Level::error, "command", "x"), true},
        {info("lifecycle", "x"), true},
        {info("scan", "x"), true},
        {info("scan-phase", "x"), true},
        {info("scan-persistence", "x"), true},
        {info("scan-provider", "Update source check started; source=npm;"), true},
        {info("scan-provider", "Provider started; provider=npm;"), false},
        {info("scan-root", "x"), false},
        {info("network", "x"), false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(VeltraneDebugLogStore::isWriteMilestone(testCase.entry), testCase.milestone)
            << testCase.entry.category << ": " << testCase.entry.message;
    }
}

} // namespace
} // namespace veltrane
