#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/DebugLogExport.h"
#include "Veltrane/Services/DebugLogWriter.h"
#include "Veltrane/Services/UpdateRunTimingStore.h"
#include "Veltrane/Support/FileIO.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Level = VeltraneDebugLogLevel;
namespace fs = std::filesystem;

std::vector<std::string> keys(const JSON& object) {
    std::vector<std::string> result;
    for (const auto& item : object.items()) {
        result.push_back(item.key());
    }
    return result;
}

BetaDiagnosticLogEntry decision(std::string name) {
    BetaDiagnosticLogEntry result;
    result.recordedAt = "2026-01-02T03:04:05.678Z";
    result.reason = "scanCompleted";
    result.applicationName = std::move(name);
    result.bundleIdentifier = "com.example.app";
    result.installedVersion = "1.0";
    result.source = "Direct";
    result.updateChannel = "Sparkle";
    result.updateStatus = "Update Available";
    result.latestVersion = "2.0";
    result.actionEligibility = "eligible";
    return result;
}

class DebugLogExportTest : public ::testing::Test {
protected:
    fs::path root() const { return sandbox / "Logs" / "Veltrane"; }

    testing::Sandbox sandbox;
    TestClock clock{fromUnixSeconds(1767323045.678)};
};

TEST_F(DebugLogExportTest, ExportHoldsSessionsTracesDecisionsAndRunsSortedAndPretty) {
    {
        VeltraneDebugLogWriter previous(root(), DebugModeState(true), clock);
        ASSERT_TRUE(previous.startDebugSession("Veltrane", "beta", "15.0.0"));
    }
    VeltraneDebugLogWriter writer(root(), DebugModeState(true), clock);
    ASSERT_TRUE(writer.startDebugSession("Veltrane", "beta", "15.0.0"));
    writer.record(Level::info, "network", "Request started; url=https://example.com/a/b.");

    auto defaults = UserDefaults::inMemory();
    std::vector<BetaDiagnosticLogEntry> stored;
    for (int index = 0; index < 605; ++index) {
        stored.push_back(decision("App " + std::to_string(index)));
    }
    defaults->set(preference_keys::betaDiagnosticLogEntries,
                  PropertyListValue(encodeToData(stored)));
    sandbox.writeFile("Logs/Veltrane/update-runs.json", R"([{
        "applicationCount": 2, "build": "451", "durationSeconds": 12.5,
        "finishedAt": "2025-03-01T09:30:12Z", "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        "kind": "availableUpdates", "measurements": {"homebrewCommand":
        {"count": 1, "longestSeconds": 3, "totalSeconds": 3}}, "outcome": "completed",
        "startedAt": "2025-03-01T09:30:00Z", "version": "2.1"}])");
    UpdateRunTimingStore timing(root() / "update-runs.json");

    const auto bytes = prepareDebugLogExport(writer, *defaults, timing);
    const std::string text = stringFromData(bytes);
    EXPECT_NE(text.find("\n  \"currentSession\" : {"), std::string::npos);
    EXPECT_NE(text.find("https://example.com/a/b"), std::string::npos);

    const auto json = parseJSON(text);
    EXPECT_EQ(keys(json),
              (std::vector<std::string>{"currentSession", "decisionLog", "exportedAt", "isActive",
                                        "previousSession", "recentScans", "updateRuns"}));
    EXPECT_EQ(json["exportedAt"], "2026-01-02T03:04:05.678Z");
    EXPECT_EQ(json["isActive"], true);
    EXPECT_EQ(keys(json["currentSession"]),
              (std::vector<std::string>{"entries", "sessionID", "startedAt"}));
    EXPECT_EQ(keys(json["currentSession"]["entries"][0]),
              (std::vector<std::string>{"category", "level", "message", "recordedAt"}));
    EXPECT_EQ(json["currentSession"]["entries"].size(), 2U);
    EXPECT_EQ(json["previousSession"]["entries"].size(), 1U);
    ASSERT_EQ(json["decisionLog"].size(), 600U);
    EXPECT_EQ(json["decisionLog"][599]["applicationName"], "App 599");
    EXPECT_EQ(keys(json["decisionLog"][0]).front(), "actionEligibility");
    ASSERT_EQ(json["updateRuns"].size(), 1U);
    EXPECT_EQ(json["updateRuns"][0]["startedAt"], "2025-03-01T09:30:00Z");
    EXPECT_EQ(json["updateRuns"][0]["finishedAt"], "2025-03-01T09:30:12Z");
    EXPECT_EQ(json["updateRuns"][0]["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST_F(DebugLogExportTest, ExportWithoutAnySessionLeavesTheSessionsOut) {
    VeltraneDebugLogWriter writer(root(), DebugModeState(false), clock);
    auto defaults = UserDefaults::inMemory();
    defaults->set(preference_keys::betaDiagnosticLogEntries,
                  PropertyListValue(dataFromString("[{\"broken\": true}]")));
    UpdateRunTimingStore timing(root() / "update-runs.json");
    const auto json = parseJSON(stringFromData(prepareDebugLogExport(writer, *defaults, timing)));
    EXPECT_EQ(keys(json), (std::vector<std::string>{"decisionLog", "exportedAt", "isActive",
                                                    "recentScans", "updateRuns"}));
    EXPECT_EQ(json["isActive"], false);
    EXPECT_TRUE(json["decisionLog"].empty());
}

TEST_F(DebugLogExportTest, SavingWritesWholeFileAndReportsFailures) {
    const auto target = sandbox.writeFile("saved/Veltrane-debug-log.json", "an older, longer file");
    const Data bytes = dataFromString("{}");

    EXPECT_EQ(writeDebugLogExport(std::nullopt, bytes), std::nullopt);
    EXPECT_EQ(stringFromData(readFileBounded(target, 1024)), "an older, longer file");

    EXPECT_EQ(writeDebugLogExport(target, bytes), std::nullopt);
    EXPECT_EQ(stringFromData(readFileBounded(target, 1024)), "{}");

    const auto failed = writeDebugLogExport(sandbox / "missing" / "folder" / "log.json", bytes);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->messageText, "Debug Log Could Not Be Saved");
    EXPECT_FALSE(failed->informativeText.empty());
    EXPECT_EQ(failed->buttonTitles, std::vector<std::string>{"OK"});
}

TEST_F(DebugLogExportTest, PreparationFailureBecomesAnAlertAndNoPanel) {
    const auto started = beginSaveDebugLog([]() -> Data {
        throw JSONEncodingError("updateRuns[0].durationSeconds", "not a finite number");
    });
    EXPECT_FALSE(started.bytes);
    ASSERT_TRUE(started.alert);
    EXPECT_EQ(started.alert->messageText, "Debug Log Could Not Be Prepared");

    const auto ready = beginSaveDebugLog([] { return dataFromString("{}"); });
    EXPECT_EQ(ready.bytes, dataFromString("{}"));
    EXPECT_FALSE(ready.alert);
    EXPECT_EQ(debugLogSavePanel().proposedFileName, "Veltrane-debug-log.json");
}

VeltraneDebugLogEntry entry(Level level, std::string category, std::string message) {
    return {.recordedAt = "t",
            .level = level,
            .category = std::move(category),
            .message = std::move(message),
            .scanID = std::nullopt};
}

TEST(DebugLogExcerptTest, PrefersProblemsThenScanLinesThenNewest) {
    std::vector<VeltraneDebugLogEntry> entries;
    for (int index = 0; index < 540; ++index) {
        if (index % 54 == 0) {
            entries.push_back(entry(Level::error, "network", "error " + std::to_string(index)));
        } else if (index % 18 == 0) {
            entries.push_back(entry(Level::info, "scan-phase", "scan " + std::to_string(index)));
        } else {
            entries.push_back(entry(Level::info, "command", "other " + std::to_string(index)));
        }
    }
    // 10 errors, 20 scan lines at multiples of 18, plus 10 more scan lines appended.
    for (int index = 0; index < 10; ++index) {
        entries.push_back(entry(Level::info, "scan-audio", "late scan " + std::to_string(index)));
    }
    const auto excerpt = selectDebugLogEntries(entries, 50);
    ASSERT_EQ(excerpt.size(), 50U);
    int errors = 0;
    int scans = 0;
    std::vector<std::string> others;
    for (const auto& chosen : excerpt) {
        if (chosen.level == Level::error) {
            ++errors;
        } else if (chosen.category == "command") {
            others.push_back(chosen.message);
        } else {
            ++scans;
        }
    }
    EXPECT_EQ(errors, 10);
    EXPECT_EQ(scans, 30);
    ASSERT_EQ(others.size(), 10U);
    EXPECT_EQ(others.front(), "other 530");
    EXPECT_EQ(others.back(), "other 539");
    // Time order is kept.
    EXPECT_EQ(excerpt.front().message, "error 0");
    EXPECT_EQ(excerpt.back().message, "late scan 9");
}

TEST(DebugLogExcerptTest, TakesTheNewestWarningsAndNothingForNoLimit) {
    std::vector<VeltraneDebugLogEntry> warnings;
    for (int index = 0; index < 25; ++index) {
        warnings.push_back(entry(Level::warning, "scan", std::to_string(index)));
    }
    const auto excerpt = selectDebugLogEntries(warnings, 20);
    ASSERT_EQ(excerpt.size(), 20U);
    EXPECT_EQ(excerpt.front().message, "5");
    EXPECT_EQ(excerpt.back().message, "24");
    EXPECT_TRUE(selectDebugLogEntries(warnings, 0).empty());
    EXPECT_TRUE(selectDebugLogEntries(warnings, -1).empty());
    EXPECT_TRUE(selectDebugLogEntries({}, 5).empty());
}

} // namespace
} // namespace veltrane
