#include "Veltrane/Persistence/UpdateHistoryEntries.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using Tint = ApplicationActivityTint;

const Date baseDate = fromReferenceSeconds(770000000.0);

ApplicationOperationRecordSnapshot record(std::string id, std::string operation, std::string status,
                                          std::optional<std::string> detail = std::nullopt,
                                          int minutesLater = 0,
                                          std::string applicationID = "/Applications/Example.app") {
    return {
        .id = std::move(id),
        .applicationID = std::move(applicationID),
        .bundleIdentifier = "com.example.app",
        .applicationName = "Example",
        .operation = std::move(operation),
        .status = std::move(status),
        .detail = std::move(detail),
        .artifactPath = std::nullopt,
        .createdAt = baseDate + std::chrono::minutes(minutesLater),
    };
}

ApplicationUpdateStatisticsRecordSnapshot statistics(std::string id, std::string completionKind,
                                                     std::string updateChannel = "Sparkle",
                                                     std::string status = "Succeeded") {
    return {
        .id = std::move(id),
        .applicationID = "/Applications/Example.app",
        .bundleIdentifier = "com.example.app",
        .applicationName = "Example",
        .operation = "Install",
        .status = std::move(status),
        .completionKind = std::move(completionKind),
        .fromVersion = "1.0",
        .toVersion = "2.0",
        .source = "Direct",
        .updateChannel = std::move(updateChannel),
        .downloadedBytes = std::nullopt,
        .createdAt = baseDate,
    };
}

TEST(UpdateHistoryEntries, ActivityRowsByKindAndStatus) {
    struct Case {
        std::string operation;
        std::string status;
        std::optional<std::string> detail;
        std::string title;
        std::string_view symbol;
        Tint tint;
    };
    const std::vector<Case> cases = {
        {"Scan", "Succeeded", std::nullopt, "Scanned", "scope", Tint::blue},
        {"Update Check", "Failed", "timeout", "Update check failed", "arrow.triangle.2.circlepath",
         Tint::red},
        {"Observed Update", "Succeeded", std::nullopt, "Version change detected",
         "clock.arrow.circlepath", Tint::secondary},
        {"Observed Update", "Failed", std::nullopt, "Observed Update failed",
         "clock.arrow.circlepath", Tint::red},
        {"Download", "Succeeded", "x", "Downloaded update", "arrow.down.circle", Tint::cyan},
        {"Install", "Succeeded", "  \n", "Installed update", "arrow.down.to.line", Tint::secondary},
        {"Install", "Pending", std::nullopt, "Waiting for update completion", "clock",
         Tint::orange},
        {"Install", "Skipped", std::nullopt, "Install", "arrow.down.to.line", Tint::secondary},
        {"Backup", "Succeeded", " Saved copy ", "Saved copy", "externaldrive.badge.plus",
         Tint::teal},
        {"Restore", "Succeeded", std::nullopt, "Restored backup", "clock.arrow.circlepath",
         Tint::orange},
        {"Download", "Pending", std::nullopt, "Download", "clock", Tint::orange},
        {"Tune", "Failed", std::nullopt, "Tune failed", "clock", Tint::red},
        {"Tune", "Succeeded", std::nullopt, "Tune", "clock", Tint::secondary},
        {"Scan", "Done", std::nullopt, "Scan", "scope", Tint::blue},
    };
    for (const auto& c : cases) {
        const auto r = record("1", c.operation, c.status, c.detail);
        SCOPED_TRACE(c.operation + "/" + c.status);
        EXPECT_EQ(activityTitle(r), c.title);
        EXPECT_EQ(activitySymbolName(r), c.symbol);
        EXPECT_EQ(activityTint(r), c.tint);
    }
    EXPECT_EQ(failureDetail(record("1", "Download", "Failed", " disk full \n")), "disk full");
    EXPECT_EQ(failureDetail(record("1", "Download", "Succeeded", "fine")), std::nullopt);
}

TEST(UpdateHistoryEntries, HomebrewTitles) {
    const std::string upgrade = "==> Upgrading wget 1.21.3 -> 1.24.5";
    const auto formula = record("1", "Install", "Succeeded", upgrade, 0, "homebrew-formula:wget");
    EXPECT_EQ(activityTitle(formula), "Updated Homebrew formula: wget from 1.21.3 to 1.24.5");
    EXPECT_EQ(historyTitle(formula), "Updated Homebrew formula: wget from 1.21.3 to 1.24.5");

    // No name after the prefix: the record's application name is used.
    auto cask = record("1", "Install", "Succeeded", "Upgrading Example 3.0 -> 3.1 (arm64)", 0,
                       "homebrew-cask:");
    EXPECT_EQ(homebrewUpdateTitle(cask), "Updated Homebrew cask: Example from 3.0 to 3.1");

    // The old side without a digit gives no Homebrew title.
    const auto head =
        record("1", "Install", "Succeeded", "wget HEAD -> 1.2", 0, "homebrew-formula:wget");
    EXPECT_EQ(homebrewUpdateTitle(head), std::nullopt);
    EXPECT_EQ(activityTitle(head), "wget HEAD -> 1.2");
    EXPECT_EQ(historyTitle(head), "Installed update");
    EXPECT_EQ(historyTitle(record("1", "Install", "Succeeded", "wget UPDATED somehow", 0,
                                  "homebrew-formula:wget")),
              "wget UPDATED somehow");

    // Only a succeeded install has a Homebrew title; lines that do not name the package are
    // skipped.
    EXPECT_EQ(
        homebrewUpdateTitle(record("1", "Install", "Failed", upgrade, 0, "homebrew-formula:wget")),
        std::nullopt);
    EXPECT_EQ(parseHomebrewVersionTransition("curl 8.0 -> 8.1\n==> wget: (1.0) -> 2.0,", "WGET"),
              (VersionTransition{"1.0", "2.0"}));
}

TEST(UpdateHistoryEntries, SummarySelectsUpdatesAndCounts) {
    const auto application = makeTestItem([](AppInventoryItem& item) {
        item.updateChannel = AppInventoryItem::UpdateChannel::sparkle;
    });
    const std::vector<ApplicationOperationRecordSnapshot> operations = {
        record("plain", "Install", "Succeeded", "Updated from 1.0 to 1.1", 1),
        record("handoff", "Install", "Succeeded", "OPENED PACKAGE IN INSTALLER", 2),
        record("current", "Install", "Succeeded", "Example is already at 1.1", 3),
        record("no-version", "Install", "Succeeded", "Installed", 4),
        record("external", "Observed Update", "Succeeded", "Now 3.0", 5),
        record("external-failed", "Observed Update", "Failed", "Now 3.0", 6),
        record("verified", "Install", "Succeeded", "Done", 7),
        record("fail-download", "Download", "Failed", std::nullopt, 8),
        record("fail-install", "Install", "Failed", std::nullopt, 9),
        record("fail-backup", "Backup", "Failed", std::nullopt, 10),
        record("overridden", "Install", "Succeeded", "Done", 11),
    };
    const std::vector<ApplicationUpdateStatisticsRecordSnapshot> statisticsRecords = {
        statistics("external", "observedExternalUpdate", "Direct"),
        statistics("external-failed", "observedExternalUpdate"),
        statistics("verified", "verifiedInstall", "Homebrew Cask"),
        statistics("overridden", "verifiedInstall"),
        // The later record with the same id decides.
        statistics("overridden", "failed"),
    };
    const auto summary = buildUpdateHistorySummary(application, operations, statisticsRecords);

    ASSERT_EQ(summary.entries.size(), 3u);
    EXPECT_EQ(summary.entries[0].id, "verified"); // newest first
    EXPECT_EQ(summary.entries[0].sourceName, "Homebrew Cask");
    EXPECT_EQ(summary.entries[0].estimatedMinutesSaved, 3);
    EXPECT_EQ(summary.entries[1].id, "external");
    EXPECT_EQ(summary.entries[1].title, "Now 3.0");
    EXPECT_EQ(summary.entries[1].sourceName, "Detected outside Veltrane");
    EXPECT_EQ(summary.entries[1].estimatedMinutesSaved, 0);
    EXPECT_EQ(summary.entries[2], (ApplicationUpdateHistoryEntry{
                                      .id = "plain",
                                      .title = "Updated from 1.0 to 1.1",
                                      .detail = "Updated from 1.0 to 1.1",
                                      .sourceName = "Sparkle",
                                      .createdAt = baseDate + std::chrono::minutes(1),
                                      .estimatedMinutesSaved = 3,
                                  }));
    EXPECT_EQ(summary.successfulInstallCount, 2);
    EXPECT_EQ(summary.failedUpdateOperationCount, 2);
}

TEST(UpdateHistoryEntries, HomebrewUpgradeWithoutVerifiedChangeIsListed) {
    const auto application = makeTestItem();
    const auto upgrade =
        record("brew", "Install", "Succeeded", "Updated Homebrew formula: wget from 1.21 to 1.24",
               0, "/Applications/Example.app");
    auto unverified = statistics("brew", "noVerifiedChange", "Homebrew Formula");
    auto summary = buildUpdateHistorySummary(application, {upgrade}, {unverified});
    ASSERT_EQ(summary.entries.size(), 1u);
    EXPECT_EQ(summary.entries[0].sourceName, "Homebrew Formula");

    unverified.updateChannel = "Sparkle";
    summary = buildUpdateHistorySummary(application, {upgrade}, {unverified});
    EXPECT_TRUE(summary.entries.empty());
}

TEST(UpdateHistoryEntries, SourceNameFallsBackToTheApplication) {
    auto stats = statistics("1", "verifiedInstall", "Unknown");
    const auto application = makeTestItem([](AppInventoryItem& item) {
        item.updateChannel = AppInventoryItem::UpdateChannel::unknown;
        item.source = AppInventoryItem::Source::homebrew;
    });
    EXPECT_EQ(historySourceName(stats, application), "Direct"); // the record's source
    stats.source = "Elsewhere";
    EXPECT_EQ(historySourceName(stats, application), "Homebrew");
    EXPECT_EQ(historySourceName(statistics("1", "observedHomebrewUpdate"), application),
              "Detected in Homebrew inventory");
}

TEST(UpdateHistoryEntries, ReliabilityAndRecentRecords) {
    using Summary = ApplicationUpdateHistorySummary;
    EXPECT_EQ(Summary::reliabilityText(0, 0), "No runs");
    EXPECT_EQ(Summary::reliabilityText(2, 1), "67%");
    EXPECT_EQ(Summary::reliabilityText(1, 7), "13%");
    EXPECT_EQ(Summary::reliabilityText(0, 3), "0%");
    EXPECT_EQ(Summary::reliabilityText(4, 0), "100%");
    EXPECT_EQ(buildUpdateHistorySummary(makeTestItem(), {}, {}), Summary{});

    std::vector<ApplicationOperationRecordSnapshot> records;
    for (int i = 0; i < 50; ++i) {
        records.push_back(record(std::to_string(i), "Scan", "Succeeded", std::nullopt, -i));
        records.push_back(
            record("other" + std::to_string(i), "Scan", "Succeeded", std::nullopt, i, "other"));
    }
    const auto recent = recentOperationRecords("/Applications/Example.app", records,
                                               applicationDetailRecentRecordLimit);
    ASSERT_EQ(recent.size(), 40u);
    EXPECT_EQ(recent.front().id, "0");
    EXPECT_EQ(recent.back().id, "39");
    EXPECT_TRUE(recentOperationRecords("/Applications/Example.app", records, -1).empty());
}

} // namespace
} // namespace veltrane
