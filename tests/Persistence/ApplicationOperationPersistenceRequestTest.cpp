#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using namespace std::chrono;
using testing::makeTestItem;
using Item = AppInventoryItem;

const Date createdAt = sys_days{year{2025} / 2 / 3} + hours{4} + microseconds{5};

bool isUpperCaseUUIDText(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

TEST(OperationRecords, DesignatedRecordTakesTheItemAndAFreshID) {
    const Item item = makeTestItem();
    const auto first = makeOperationRecord(item, ApplicationOperationKind::observedUpdate,
                                           ApplicationOperationStatus::succeeded, std::nullopt,
                                           std::nullopt, createdAt);
    const auto second = makeOperationRecord(
        item, ApplicationOperationKind::download, ApplicationOperationStatus::failed,
        std::string("timed out"), URL::fileURL("/tmp/Downloads/Example 2.0.zip", false), createdAt);

    EXPECT_TRUE(isUpperCaseUUIDText(first.id)) << first.id;
    EXPECT_TRUE(isUpperCaseUUIDText(second.id)) << second.id;
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.applicationID, item.id);
    EXPECT_EQ(first.applicationName, "Example");
    EXPECT_EQ(first.operation, "Observed Update");
    EXPECT_EQ(first.status, "Succeeded");
    EXPECT_FALSE(first.detail);
    EXPECT_FALSE(first.artifactPath);
    EXPECT_EQ(second.detail, "timed out");
    EXPECT_EQ(second.artifactPath, "/tmp/Downloads/Example 2.0.zip");
    EXPECT_EQ(second.createdAt, createdAt);
}

TEST(StatisticsRecords, TakeSourceChannelAndMetadataAsTexts) {
    const ApplicationUpdateStatisticsMetadata metadata{
        .completionKind = ApplicationUpdateStatisticsCompletionKind::observedHomebrewUpdate,
        .fromVersion = "1.0",
        .toVersion = "2.0",
    };
    const auto record =
        makeStatisticsRecord("OP-1", makeTestItem([](Item& item) {
                                 item.source = Item::Source::system;
                                 item.updateChannel = Item::UpdateChannel::microsoftTeams;
                             }),
                             ApplicationOperationKind::install,
                             ApplicationOperationStatus::succeeded, metadata, createdAt);
    EXPECT_EQ(record.id, "OP-1");
    EXPECT_EQ(record.operation, "Install");
    EXPECT_EQ(record.completionKind, "observedHomebrewUpdate");
    EXPECT_EQ(record.source, "macOS");
    EXPECT_EQ(record.updateChannel, "Microsoft Teams AutoUpdate");
    EXPECT_EQ(record.fromVersion, "1.0");
    EXPECT_EQ(record.toVersion, "2.0");
    EXPECT_FALSE(record.downloadedBytes);
}

TEST(RecordSnapshots, KeepTextsThatNoCaseMatches) {
    StoredApplicationOperationRecord operation;
    operation.id = "X";
    operation.applicationID = "a";
    operation.bundleIdentifier = "b";
    operation.applicationName = "n";
    operation.operation = "Teleport";
    operation.status = "Maybe";
    operation.detail = "d";
    operation.createdAt = createdAt;
    EXPECT_EQ(makeOperationRecord(makeOperationRecordSnapshot(operation)), operation);

    StoredApplicationUpdateStatisticsRecord statistics;
    statistics.id = "Y";
    statistics.operation = "Teleport";
    statistics.status = "Maybe";
    statistics.completionKind = "sideways";
    statistics.toVersion = "2";
    statistics.source = "Elsewhere";
    statistics.updateChannel = "Carrier Pigeon";
    statistics.downloadedBytes = 7;
    statistics.createdAt = createdAt;
    EXPECT_EQ(makeStatisticsRecord(makeStatisticsRecordSnapshot(statistics)), statistics);
}

TEST(PendingIntentCleanup, SelectsPendingInstallsOfTheItem) {
    StoredApplicationUpdateStatisticsRecord intent;
    intent.applicationID = "app-1";
    intent.bundleIdentifier = "com.example.app";
    intent.operation = "Install";
    intent.status = "Pending";
    intent.completionKind = "pending";
    intent.createdAt = createdAt;
    const PendingUpdateCompletionIntentCleanup cleanup{
        .applicationID = "app-1",
        .bundleIdentifier = "COM.Example.App",
        .allowsUniqueBundleIdentifierFallback = false,
        .createdBeforeOrAt = createdAt,
    };
    EXPECT_TRUE(cleanup.selects(intent));

    auto otherApplication = intent;
    otherApplication.applicationID = "app-2";
    EXPECT_FALSE(cleanup.selects(otherApplication));
    auto withFallback = cleanup;
    withFallback.allowsUniqueBundleIdentifierFallback = true;
    EXPECT_TRUE(withFallback.selects(otherApplication));

    auto later = intent;
    later.createdAt = createdAt + seconds{1};
    auto completed = intent;
    completed.completionKind = "verifiedInstall";
    auto otherBundle = intent;
    otherBundle.bundleIdentifier = "com.example.other";
    for (const auto& record : {later, completed, otherBundle}) {
        EXPECT_FALSE(withFallback.selects(record));
    }
}

} // namespace
} // namespace veltrane
