#include <gtest/gtest.h>

#include "Veltrane/Services/UpdateRunTimingStore.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

constexpr std::string_view storedRun = R"({
    "applicationCount": 2, "build": "451", "durationSeconds": 12.5,
    "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "kind": "homebrew",
    "measurements": {"sourceRefresh": {"count": 2, "longestSeconds": 1.5, "totalSeconds": 2}},
    "outcome": "running", "startedAt": "2025-03-01T09:30:00Z", "version": "2.1", "extra": 1})";

TEST(UpdateRunTimingStoreTest, LoadsStoredSummariesWithIsoDates) {
    testing::Sandbox sandbox;
    const auto file = sandbox.writeFile("update-runs.json", "[" + std::string(storedRun) + "]");
    UpdateRunTimingStore store(file);
    const auto runs = store.load();
    ASSERT_EQ(runs.size(), 1U);
    const auto& run = runs[0];
    EXPECT_EQ(run.id.uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(run.kind, UpdateRunTimingSummary::Kind::homebrew);
    EXPECT_EQ(run.startedAt, *parseISO8601("2025-03-01T09:30:00Z", false));
    EXPECT_FALSE(run.finishedAt);
    EXPECT_EQ(run.outcome, UpdateRunTimingSummary::Outcome::running);
    EXPECT_EQ(run.measurements.at("sourceRefresh"),
              (UpdateRunTimingSummary::Measurement{2, 2.0, 1.5}));
}

TEST(UpdateRunTimingStoreTest, MissingOrUndecodableFileLoadsAsEmpty) {
    testing::Sandbox sandbox;
    std::string badOutcome(storedRun);
    badOutcome.replace(badOutcome.find("\"running\""), 9, "\"paused\"");
    std::string noMeasurements(storedRun);
    noMeasurements.replace(noMeasurements.find("\"measurements\""), 14, "\"other\"");
    for (const std::string& content :
         {std::string("not json"), "[" + badOutcome + "]", "[" + noMeasurements + "]"}) {
        const auto file = sandbox.writeFile("update-runs.json", content);
        EXPECT_TRUE(UpdateRunTimingStore(file).load().empty()) << content;
    }
    EXPECT_TRUE(UpdateRunTimingStore(sandbox / "absent.json").load().empty());
}

TEST(UpdateRunTimingStoreTest, FileLivesInTheProductLogsFolder) {
    testing::Sandbox sandbox;
    TemporaryUserLibrary library(sandbox.path());
    const FakeMainBundle staging(
        {{"CFBundleIdentifier",
          PropertyListValue(std::string("com.zantiva-technologies.veltrane.staging"))}});
    const FakeMainBundle release({});
    EXPECT_EQ(UpdateRunTimingStore::defaultFileURL(library, staging),
              library.logs() / "Veltrane Staging" / "update-runs.json");
    EXPECT_EQ(UpdateRunTimingStore::defaultFileURL(library, release),
              library.logs() / "Veltrane" / "update-runs.json");
}

} // namespace
} // namespace veltrane
