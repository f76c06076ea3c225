#include "Veltrane/Persistence/StatisticsRepair.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Support/ManualMainExecutor.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using namespace std::chrono;

const Date day0 = sys_days{2026y / 6 / 1};

Date at(int hour) {
    return day0 + hours{hour};
}

StoredApplicationUpdateStatisticsRecord
statistics(const std::string& id, const std::string& applicationID, const std::string& operation,
           const std::string& status, const std::string& completionKind,
           const std::string& toVersion, Date createdAt) {
    StoredApplicationUpdateStatisticsRecord record;
    record.id = id;
    record.applicationID = applicationID;
    record.bundleIdentifier = "com.example." + applicationID;
    record.applicationName = applicationID;
    record.operation = operation;
    record.status = status;
    record.completionKind = completionKind;
    record.fromVersion = "1.0";
    record.toVersion = toVersion;
    record.source = "Direct";
    record.updateChannel = "Direct";
    record.createdAt = createdAt;
    return record;
}

TEST(RecentlyUpdatedApplications, LatestSuccessfulUpdatePerApplicationNewestFirst) {
    ManualMainExecutor executor;
    auto container = ModelContainer::inMemory(executor);
    auto context = container->makeContext();
    EXPECT_TRUE(loadRecentlyUpdatedApplications(context).empty());

    for (const std::string id : {"alpha", "beta", "gamma"}) {
        auto record = makeStoredApplicationRecord(testing::makeTestItem([&](auto& item) {
                                                      item.id = id;
                                                      item.name = id;
                                                      item.bundleIdentifier = "com.example." + id;
                                                  }),
                                                  day0);
        context.insert(record);
    }
    std::vector<StoredApplicationUpdateStatisticsRecord> rows = {
        statistics("1", "alpha", "Install", "Succeeded", "verifiedInstall", "1.1", at(1)),
        // Later and observed outside the application: this one describes alpha.
        statistics("2", "alpha", "Observed Update", "Succeeded", "observedExternalUpdate", "1.2",
                   at(5)),
        // Not successful updates: a failure, a download, a pending intent.
        statistics("3", "alpha", "Install", "Failed", "verifiedInstall", "9.0", at(9)),
        statistics("4", "alpha", "Download", "Succeeded", "downloaded", "9.1", at(9)),
        statistics("5", "beta", "Install", "Pending", "pending", "9.2", at(9)),
        // Two of beta at one time: the first fetched stays.
        statistics("6", "beta", "Observed Update", "Succeeded", "observedHomebrewUpdate", "2.1",
                   at(3)),
        statistics("7", "beta", "Install", "Succeeded", "verifiedInstall", "2.2", at(3)),
        statistics("9", "gamma", "Install", "Succeeded", "verifiedInstall", "4.0", at(2)),
        // An application without a stored record gives no item.
        statistics("8", "gone", "Install", "Succeeded", "verifiedInstall", "3.0", at(7)),
    };
    for (auto& row : rows) {
        context.insert(row);
    }

    const auto items = loadRecentlyUpdatedApplications(context);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, "alpha");
    EXPECT_EQ(items[0].installedUpdateAt, at(5));
    // An observed update rewrites the item to the version it moved to.
    EXPECT_EQ(items[0].version, "1.2");
    EXPECT_EQ(items[1].id, "beta");
    EXPECT_EQ(items[1].installedUpdateAt, at(3));
    EXPECT_EQ(items[1].version, "2.1");
    EXPECT_EQ(items[2].id, "gamma");
    EXPECT_EQ(items[2].installedUpdateAt, at(2));
    EXPECT_EQ(items[2].version, "1.0") << "a verified install keeps the stored version";
}

} // namespace
} // namespace veltrane
