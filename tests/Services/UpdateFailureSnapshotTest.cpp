#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Veltrane/Hosted/ClientMetricFailureCode.h"
#include "Veltrane/Hosted/UpdateFailureSnapshot.h"
#include "Veltrane/Packages/TextDigest.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/UpdateVerificationError.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using veltrane::testing::Sandbox;

const UpdateFailureSnapshotHost testHost{
    .appVersion = "3.0", .appBuild = "300", .operatingSystem = "Linux 6.1", .architecture = ""};

// 2026-03-04T05:06:07.890Z
const Date now = fromUnixSeconds(1772600767.890);

UpdateFailureSnapshot snapshotAt(Date recordedAt, std::string id = "") {
    auto snapshot = UpdateFailureSnapshot::make(veltrane::testing::makeTestItem(),
                                                ApplicationOperationKind::install, std::nullopt,
                                                recordedAt, testHost);
    if (!id.empty()) {
        snapshot.id = std::move(id);
    }
    return snapshot;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(UpdateFailureSnapshot, MakeFillsTheImmediateFields) {
    AppInventoryItem item = veltrane::testing::makeTestItem([](AppInventoryItem& item) {
        item.name = "Example by jane@example.com";
        item.latestVersion = "2.0";
        item.source = AppInventoryItem::Source::homebrew;
        item.updateChannel = AppInventoryItem::UpdateChannel::homebrewCask;
    });
    const std::string longDetail =
        "Could not write /Users/jane/Library/Caches/x; ask jane@example.com " +
        std::string(2500, 'y');
    const auto snapshot = UpdateFailureSnapshot::make(item, ApplicationOperationKind::updateCheck,
                                                      longDetail, now, testHost);
    EXPECT_TRUE(UUID::fromString(snapshot.id));
    EXPECT_EQ(snapshot.recordedAt, "2026-03-04T05:06:07Z");
    EXPECT_EQ(snapshot.installationIdentifier, sha256HexOfText(item.id));
    EXPECT_EQ(snapshot.applicationName, "Example by [redacted email]");
    EXPECT_EQ(snapshot.offeredVersion, "2.0");
    EXPECT_EQ(snapshot.offeredBuild, std::nullopt);
    EXPECT_EQ(snapshot.source, "Homebrew");
    EXPECT_EQ(snapshot.updateChannel, "Homebrew Cask");
    EXPECT_EQ(snapshot.operation, "Update Check");
    EXPECT_EQ(snapshot.stage, "Update Check");
    EXPECT_EQ(snapshot.appVersion, "3.0");
    EXPECT_EQ(snapshot.architecture, "unknown");
    ASSERT_TRUE(snapshot.detail);
    EXPECT_EQ(snapshot.detail->find("jane"), std::string::npos) << *snapshot.detail;
    EXPECT_NE(snapshot.detail->find("[redacted email]"), std::string::npos);
    EXPECT_EQ(text::graphemeCount(*snapshot.detail), 2000u);
    EXPECT_EQ(snapshot.failureCode, std::nullopt);

    // The stored form keeps field order and leaves absent fields out.
    const std::string json = encodeToString(snapshot);
    EXPECT_TRUE(json.starts_with(R"({"id":")")) << json;
    EXPECT_NE(json.find(R"("offeredVersion":"2.0","source":"Homebrew")"), std::string::npos);
    EXPECT_EQ(decodeFromString<UpdateFailureSnapshot>(json), snapshot);
}

TEST(UpdateFailureSnapshot, HostDescribesThisBuildAndMachine) {
    FakeMainBundle bundle(PropertyListValue::Dictionary{{"CFBundleShortVersionString", "1.2"},
                                                        {"CFBundleVersion", 12}});
    const auto host = UpdateFailureSnapshotHost::current(bundle);
    EXPECT_EQ(host.appVersion, "1.2");
    EXPECT_EQ(host.appBuild, std::nullopt);
    EXPECT_TRUE(host.operatingSystem.starts_with("Linux "));
    EXPECT_FALSE(host.architecture.empty());
}

TEST(UpdateFailureSnapshotStore, RecordsPrunesAndWritesPrivately) {
    Sandbox sandbox;
    const auto file = sandbox / "Support/Veltrane/UpdateFailureSnapshots.json";
    UpdateFailureSnapshotStore store(file);
    store.record(snapshotAt(now - 15 * 24h, "old"), now - 15 * 24h);
    store.record(snapshotAt(now + 5min, "future"), now + 5min);
    store.record(snapshotAt(now - 1h, "recent"), now);

    EXPECT_EQ(modeOf(sandbox / "Support/Veltrane"), 0700u);
    EXPECT_EQ(modeOf(sandbox / "Support"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    const auto reported = store.snapshotsForReport(now);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].id, "recent");

    const std::string stored = stringFromData(readFileBounded(file, 1'000'000));
    EXPECT_TRUE(stored.starts_with(R"({"version":1,"snapshots":[{"id":"recent",)")) << stored;
    // A new store reads what the first wrote.
    EXPECT_EQ(UpdateFailureSnapshotStore(file).snapshotsForReport(now), reported);
}

TEST(UpdateFailureSnapshotStore, KeepsTheNewest80) {
    Sandbox sandbox;
    const auto file = sandbox / "UpdateFailureSnapshots.json";
    UpdateFailureSnapshotStore store(file);
    for (int i = 0; i < 81; ++i) {
        store.record(snapshotAt(now - 1h + std::chrono::seconds(i), std::to_string(i)), now);
    }
    const auto reported = store.snapshotsForReport(now);
    ASSERT_EQ(reported.size(), 80u);
    EXPECT_EQ(reported.front().id, "80");
    EXPECT_EQ(reported.back().id, "1");
    EXPECT_EQ(UpdateFailureSnapshotStore(file).snapshotsForReport(now).size(), 80u);
}

TEST(UpdateFailureSnapshotStore, UnreadableFilesLoadEmptyAndAreReplaced) {
    Sandbox sandbox;
    const auto recent = snapshotAt(now - 1min, "kept");
    const std::string valid = R"({"version":1,"snapshots":[)" + encodeToString(recent) + "]}";
    struct Case {
        std::string name;
        std::string content;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"valid", valid, true},
        {"version2", R"({"version":2,"snapshots":[)" + encodeToString(recent) + "]}", false},
        {"garbage", "{not json", false},
        {"wrongType", R"({"version":1,"snapshots":{}})", false},
        {"oversized", valid + std::string(1'000'001, ' '), false},
    };
    for (const auto& c : cases) {
        const auto file = sandbox.writeFile(c.name + ".json", c.content);
        UpdateFailureSnapshotStore store(file);
        EXPECT_EQ(store.snapshotsForReport(now).size(), c.loads ? 1u : 0u) << c.name;
        store.record(snapshotAt(now, "new"), now);
        const std::string rewritten = stringFromData(readFileBounded(file, 2'000'000));
        EXPECT_TRUE(rewritten.starts_with(R"({"version":1,"snapshots":[{"id":"new")")) << c.name;
    }
    // A folder where the file should be reads as empty too.
    EXPECT_TRUE(UpdateFailureSnapshotStore(sandbox.makeDirectory("folder.json"))
                    .snapshotsForReport(now)
                    .empty());
}

TEST(UpdateFailureSnapshotStore, EnrichFillsTheLaterFields) {
    Sandbox sandbox;
    const auto file = sandbox / "UpdateFailureSnapshots.json";
    UpdateFailureSnapshotStore store(file);
    const std::string id = store.record(snapshotAt(now), now);

    auto attempt = std::make_shared<UpdateFailureAttempt>(4);
    attempt->setRoute(std::string(UpdateFailureAttempt::privilegedHelperRoute));
    const AppInventoryItem observed = veltrane::testing::makeTestItem(
        [](AppInventoryItem& item) { item.version = "1.5 /Users/jane/x"; });
    store.enrich(id, MacAppStoreUpdateVerificationError("not verified"), 1.2345, &observed,
                 attempt.get(), 3);
    auto snapshot = store.snapshotsForReport(now).at(0);
    EXPECT_EQ(snapshot.failureCode, "MacAppStoreUpdateVerificationError");
    EXPECT_EQ(snapshot.durationMilliseconds, 1234);
    EXPECT_EQ(snapshot.stage, "Verification");
    EXPECT_EQ(snapshot.executionRoute, "privileged_helper");
    EXPECT_EQ(snapshot.batchID, attempt->id());
    EXPECT_EQ(snapshot.batchSize, 4);
    EXPECT_EQ(snapshot.commandExitStatus, 3);
    ASSERT_TRUE(snapshot.observedVersion);
    EXPECT_EQ(snapshot.observedVersion->find("jane"), std::string::npos);
    EXPECT_EQ(UpdateFailureSnapshotStore(file).snapshotsForReport(now).at(0), snapshot);

    struct DurationCase {
        std::optional<double> seconds;
        std::optional<std::int64_t> expected;
    };
    const std::vector<DurationCase> durations = {
        {3'000'000.0, 2'147'483'647}, {-1.0, std::nullopt},
        {std::nan(""), std::nullopt}, {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : durations) {
        const std::string fresh = store.record(snapshotAt(now), now);
        store.enrich(fresh, std::runtime_error("x"), c.seconds, nullptr, nullptr, std::nullopt);
        const auto enriched = store.snapshotsForReport(now);
        const auto found = std::find_if(enriched.begin(), enriched.end(),
                                        [&](const auto& s) { return s.id == fresh; });
        ASSERT_NE(found, enriched.end());
        EXPECT_EQ(found->durationMilliseconds, c.expected);
        EXPECT_EQ(found->stage, "Install"); // other errors keep the stage
        EXPECT_EQ(found->failureCode, "runtime_error");
        EXPECT_EQ(found->batchID, std::nullopt);
    }
}

TEST(UpdateFailureSnapshotStore, EnrichingAnUnknownIDWritesNothing) {
    Sandbox sandbox;
    const auto file = sandbox / "UpdateFailureSnapshots.json";
    UpdateFailureSnapshotStore store(file);
    store.enrich("missing", std::runtime_error("x"), 1.0, nullptr, nullptr, 1);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(UpdateFailureSnapshotStore, WithoutAFileSnapshotsStayInMemory) {
    UpdateFailureSnapshotStore store(std::nullopt);
    store.record(snapshotAt(now), now);
    EXPECT_EQ(store.snapshotsForReport(now).size(), 1u);

    FixedUserLibrary noSupport(UserLibraryFolders{});
    EXPECT_EQ(UpdateFailureSnapshotStore::defaultFilePath(noSupport), std::nullopt);
    UserLibraryFolders folders;
    folders.applicationSupport = "/data";
    FixedUserLibrary library(folders);
    EXPECT_EQ(UpdateFailureSnapshotStore::defaultFilePath(library),
              std::filesystem::path("/data/Veltrane/UpdateFailureSnapshots.json"));
}

TEST(UpdateFailureSnapshotStore, ConcurrentRecordsAreAllKept) {
    Sandbox sandbox;
    UpdateFailureSnapshotStore store(sandbox / "UpdateFailureSnapshots.json");
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                const std::string id = store.record(snapshotAt(now), now);
                store.enrich(id, std::runtime_error("x"), 1.0, nullptr, nullptr, 0);
            }
        });
    }
    threads.clear();
    EXPECT_EQ(store.snapshotsForReport(now).size(), 40u);
    EXPECT_EQ(UpdateFailureSnapshotStore(sandbox / "UpdateFailureSnapshots.json")
                  .snapshotsForReport(now)
                  .size(),
              40u);
}

TEST(UpdateFailureAttempt, IsInheritedThroughTheTaskContext) {
    EXPECT_EQ(UpdateFailureAttempt::current(), nullptr);
    auto attempt = std::make_shared<UpdateFailureAttempt>(2);
    TaskContext context;
    UpdateFailureAttempt::bindToContext(context, attempt);
    {
        TaskContextScope scope(context);
        EXPECT_EQ(UpdateFailureAttempt::current(), attempt);
    }
    EXPECT_EQ(UpdateFailureAttempt::current(), nullptr);
    EXPECT_EQ(attempt->route(), std::nullopt);
    EXPECT_EQ(attempt->id().size(), 36u);
}

TEST(ClientMetricFailureCode, NamesTheErrorType) {
    EXPECT_EQ(clientMetricFailureCode(VendorUpdateVerificationError("x")),
              "VendorUpdateVerificationError");
    EXPECT_EQ(clientMetricFailureCode(CancellationError()), "CancellationError");
}

} // namespace
} // namespace veltrane
