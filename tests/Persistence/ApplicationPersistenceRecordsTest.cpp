#include "Veltrane/Persistence/ApplicationPersistenceRecords.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Support/Text.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using namespace std::chrono;
using Item = AppInventoryItem;
using Kind = ApplicationOperationKind;
using Status = ApplicationOperationStatus;
using Completion = ApplicationUpdateStatisticsCompletionKind;

const Date t0 = sys_days{2026y / 4 / 1};

Date at(int minute) {
    return t0 + minutes{minute};
}

Item application(const std::string& name) {
    return testing::makeTestItem([&](Item& item) {
        item.path = "/Applications/" + name + ".app";
        item.id = item.path;
        item.name = name;
        item.bundleIdentifier = "com.example." + name;
    });
}

ApplicationOperationPersistenceRequest request(const Item& item, Kind operation, Date createdAt,
                                               std::optional<std::string> id = std::nullopt) {
    return ApplicationOperationPersistenceRequest{
        .operationRecordID = std::move(id),
        .application = item,
        .operation = operation,
        .status = Status::succeeded,
        .createdAt = createdAt,
    };
}

class ApplicationPersistenceRecordsTest : public ::testing::Test {
protected:
    ApplicationPersistenceRecordsTest()
        : container_(ModelContainer::inMemory(executor_)) {
        container_->didSave().connect([this](const auto&) { ++saves_; });
    }

    template <class Record>
    std::vector<Record> stored() {
        auto context = container_->makeContext();
        return context.fetchAll<Record>();
    }

    template <class Record>
    std::set<std::string> storedIDs() {
        std::set<std::string> ids;
        for (const auto& record : stored<Record>()) {
            ids.insert(record.id);
        }
        return ids;
    }

    void record(const std::vector<ApplicationOperationPersistenceRequest>& requests,
                std::size_t cap = unlimitedOperationRecords) {
        auto context = container_->makeContext();
        insertOperationRecords(requests, true, context, cap);
    }

    int saveCount() {
        executor_.runPending();
        return saves_;
    }

    ManualMainExecutor executor_;
    std::unique_ptr<ModelContainer> container_;
    int saves_ = 0;
};

TEST_F(ApplicationPersistenceRecordsTest, UpsertApplicationWritesOnlyWhatChangedAndRedactsErrors) {
    auto item = application("Alpha");
    item.updateCheckError = "Could not reach https://alice:pw@example.com/feed.";
    {
        auto context = container_->makeContext();
        EXPECT_TRUE(upsertApplication(item, at(1), true, context));
    }
    auto records = stored<StoredApplicationRecord>();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].updateCheckError, "Could not reach https://[redacted]@example.com/feed.");
    EXPECT_EQ(saveCount(), 1);

    // The same item again: nothing written, nothing saved, even with a later time.
    {
        auto context = container_->makeContext();
        EXPECT_FALSE(upsertApplication(item, at(2), true, context));
    }
    EXPECT_EQ(saveCount(), 1);
    EXPECT_EQ(stored<StoredApplicationRecord>()[0].lastSeenAt, at(1));

    // A record marked gone is written again though its values match.
    {
        auto context = container_->makeContext();
        auto gone = context.fetchAll<StoredApplicationRecord>()[0];
        gone.isInstalled = false;
        context.update(gone);
        context.save();
    }
    item.name = "Alpha Two";
    {
        auto context = container_->makeContext();
        EXPECT_TRUE(upsertApplication(item, at(3), true, context));
    }
    records = stored<StoredApplicationRecord>();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Alpha Two");
    EXPECT_TRUE(records[0].isInstalled);
    EXPECT_EQ(records[0].firstSeenAt, at(1));
    EXPECT_EQ(records[0].lastSeenAt, at(3));

    // Without the save flag the write stays in the context and goes with it.
    item.name = "Alpha Three";
    {
        auto context = container_->makeContext();
        EXPECT_TRUE(upsertApplication(item, at(4), false, context));
    }
    EXPECT_EQ(stored<StoredApplicationRecord>()[0].name, "Alpha Two");
}

TEST_F(ApplicationPersistenceRecordsTest, ReleaseNotesAreAttachedOnlyToTheOfferedRelease) {
    auto item = application("Alpha");
    item.latestVersion = "2.1";
    item.latestBuild = "210";
    item.releaseNotesSummary = "  Fixed crash.\n";
    item.releaseNotesURL = testing::testURL("https://example.com/notes");
    item.appcastURL = testing::testURL("https://example.com/appcast.xml");
    item.teamIdentifier.reset();

    struct Case {
        const char* name;
        std::string version;
        std::string build;
        bool attaches;
    };
    const Case cases[] = {
        {"offered version and build", "2.1", "210", true},
        {"offered version without a build", "2.1", "", true},
        {"offered version, another build", "2.1", "211", false},
        {"another version", "2.0", "", false},
    };
    for (const auto& c : cases) {
        const auto capture = makeReleaseNotesCapture("op", item, c.version, c.build, at(1));
        EXPECT_EQ(capture.id, "op") << c.name;
        EXPECT_EQ(capture.applicationID, item.id) << c.name;
        EXPECT_EQ(capture.teamIdentifier, "") << c.name;
        EXPECT_EQ(capture.version, c.version) << c.name;
        EXPECT_EQ(capture.build, c.build) << c.name;
        EXPECT_EQ(capture.feedURL, "https://example.com/appcast.xml") << c.name;
        EXPECT_EQ(capture.summary,
                  c.attaches ? std::optional<std::string>("Fixed crash.") : std::nullopt)
            << c.name;
        EXPECT_EQ(capture.sourceURL, c.attaches
                                         ? std::optional<std::string>("https://example.com/notes")
                                         : std::nullopt)
            << c.name;
    }

    // Without a latest version the general-availability release is the offer.
    auto current = application("Beta");
    current.gaRelease = AppReleaseMetadata{.version = current.version};
    current.releaseNotesSummary = std::string(5000, 'x');
    const auto capture = makeReleaseNotesCapture("op", current, current.version, "", at(1));
    ASSERT_TRUE(capture.summary);
    EXPECT_EQ(text::graphemeCount(*capture.summary), releaseNotesSummaryCharacterLimit);
    EXPECT_EQ(capture.feedURL, std::nullopt);
}

TEST_F(ApplicationPersistenceRecordsTest, RecordsOperationsWithTheirStatisticsAndNotes) {
    auto item = application("Alpha");
    item.version = "1.0";
    item.build = "100";

    // An install without metadata, for an item with no offer, keeps the installed release.
    auto install = request(item, Kind::install, at(1), "install-1");
    install.detail = "Installed with token=abc123";
    install.artifactURL = testing::testURL("file:///tmp/Alpha.zip");
    install.statisticsMetadata = ApplicationUpdateStatisticsMetadata{
        .completionKind = Completion::verifiedInstall, .fromVersion = "0.9"};
    // A download whose metadata names the version it fetched.
    auto offering = item;
    offering.latestVersion = "2.0";
    auto download = request(offering, Kind::download, at(2));
    download.statisticsMetadata = ApplicationUpdateStatisticsMetadata{
        .completionKind = Completion::downloaded, .toVersion = "2.0.1"};
    const auto scan = request(item, Kind::scan, at(3));
    record({install, download, scan});
    EXPECT_EQ(saveCount(), 1);

    const auto operations = stored<StoredApplicationOperationRecord>();
    ASSERT_EQ(operations.size(), 3u);
    EXPECT_EQ(operations[0].id, "install-1");
    EXPECT_EQ(operations[0].operation, "Install");
    EXPECT_EQ(operations[0].detail, "Installed with token=\"[redacted]\"");
    EXPECT_EQ(operations[0].artifactPath, "/tmp/Alpha.zip");
    EXPECT_EQ(operations[2].operation, "Scan");
    EXPECT_EQ(operations[2].artifactPath, std::nullopt);

    const auto notes = stored<StoredApplicationReleaseNotes>();
    ASSERT_EQ(notes.size(), 2u) << "a scan captures no notes";
    EXPECT_EQ(notes[0].id, "install-1");
    EXPECT_EQ(notes[0].version, "1.0");
    EXPECT_EQ(notes[0].build, "100");
    EXPECT_EQ(notes[1].id, operations[1].id);
    EXPECT_EQ(notes[1].version, "2.0.1");
    EXPECT_EQ(notes[1].build, "") << "another version than the installed one takes no build";

    const auto statistics = stored<StoredApplicationUpdateStatisticsRecord>();
    ASSERT_EQ(statistics.size(), 2u);
    EXPECT_EQ(statistics[0].id, "install-1");
    EXPECT_EQ(statistics[0].completionKind, "verifiedInstall");
    EXPECT_EQ(statistics[1].id, operations[1].id);

    // A request whose record is stored already is skipped whole: no notes, no statistics, no
    // cleanup.
    auto repeated = request(item, Kind::observedUpdate, at(4), "install-1");
    repeated.statisticsMetadata =
        ApplicationUpdateStatisticsMetadata{.completionKind = Completion::observedExternalUpdate};
    repeated.pendingIntentCleanup = PendingUpdateCompletionIntentCleanup{
        .applicationID = item.id,
        .bundleIdentifier = item.bundleIdentifier,
        .createdBeforeOrAt = at(10),
    };
    record({repeated});
    EXPECT_EQ(stored<StoredApplicationOperationRecord>().size(), 3u);
    EXPECT_EQ(stored<StoredApplicationReleaseNotes>(), notes);
    EXPECT_EQ(stored<StoredApplicationUpdateStatisticsRecord>(), statistics);
}

TEST_F(ApplicationPersistenceRecordsTest, ACaptureWithoutSummaryTakesTheNewestEarlierOne) {
    auto item = application("Alpha");
    item.latestVersion = "2.0";
    auto older = item;
    older.releaseNotesSummary = "Older notes.";
    auto newer = item;
    newer.releaseNotesSummary = "Newer notes.";
    newer.releaseNotesURL = testing::testURL("https://example.com/2.0");
    auto otherTeam = item;
    otherTeam.teamIdentifier = "ZZZZZ99999";
    otherTeam.releaseNotesSummary = "Other publisher.";

    record({request(older, Kind::download, at(1)), request(newer, Kind::download, at(2)),
            request(otherTeam, Kind::download, at(3))});
    record({request(item, Kind::install, at(4), "install")});

    for (const auto& capture : stored<StoredApplicationReleaseNotes>()) {
        if (capture.id == "install") {
            EXPECT_EQ(capture.summary, "Newer notes.");
            EXPECT_EQ(capture.sourceURL, "https://example.com/2.0");
            return;
        }
    }
    ADD_FAILURE() << "no capture for the install";
}

TEST_F(ApplicationPersistenceRecordsTest, RemovesThePendingInstallIntentsTheCleanupSelects) {
    const auto alpha = application("Alpha");
    const auto beta = application("Beta");
    auto pending = [](const Item& item, const std::string& id, Date createdAt) {
        auto intent = request(item, Kind::install, createdAt, id);
        intent.status = Status::pending;
        intent.statisticsMetadata =
            ApplicationUpdateStatisticsMetadata{.completionKind = Completion::pending};
        return intent;
    };
    record({pending(alpha, "alpha-early", at(1)), pending(alpha, "alpha-late", at(9)),
            pending(beta, "beta", at(1))});

    auto done = request(alpha, Kind::install, at(5), "alpha-done");
    done.statisticsMetadata =
        ApplicationUpdateStatisticsMetadata{.completionKind = Completion::verifiedInstall};
    done.pendingIntentCleanup = PendingUpdateCompletionIntentCleanup{
        .applicationID = alpha.id,
        .bundleIdentifier = "COM.EXAMPLE.ALPHA",
        .createdBeforeOrAt = at(5),
    };
    record({done});

    const std::set<std::string> kept = {"alpha-late", "beta", "alpha-done"};
    EXPECT_EQ(storedIDs<StoredApplicationOperationRecord>(), kept);
    EXPECT_EQ(storedIDs<StoredApplicationUpdateStatisticsRecord>(), kept);
    EXPECT_EQ(storedIDs<StoredApplicationReleaseNotes>(), kept);
}

TEST_F(ApplicationPersistenceRecordsTest, PrunesTheOldestRecordsWithTheirCompanions) {
    const auto item = application("Alpha");
    std::vector<ApplicationOperationPersistenceRequest> requests;
    for (int minute : {3, 1, 4, 2}) {
        auto download = request(item, Kind::download, at(minute), "op" + std::to_string(minute));
        download.statisticsMetadata =
            ApplicationUpdateStatisticsMetadata{.completionKind = Completion::downloaded};
        requests.push_back(download);
    }
    // The largest cap keeps everything.
    record(requests, unlimitedOperationRecords);
    EXPECT_EQ(stored<StoredApplicationOperationRecord>().size(), 4u);

    record({request(item, Kind::scan, at(0), "op0")}, 2);
    const std::set<std::string> newest = {"op3", "op4"};
    EXPECT_EQ(storedIDs<StoredApplicationOperationRecord>(), newest);
    EXPECT_EQ(storedIDs<StoredApplicationUpdateStatisticsRecord>(), newest);
    EXPECT_EQ(storedIDs<StoredApplicationReleaseNotes>(), newest);
}

TEST_F(ApplicationPersistenceRecordsTest, DeletesSelectedRecordsAndClearsHistoryOrStatistics) {
    const auto item = application("Alpha");
    std::vector<ApplicationOperationPersistenceRequest> requests;
    const Kind kinds[] = {Kind::scan,    Kind::updateCheck, Kind::observedUpdate, Kind::download,
                          Kind::install, Kind::backup,      Kind::restore};
    int minute = 0;
    for (Kind kind : kinds) {
        auto operation = request(item, kind, at(++minute), std::string(toRawValue(kind)));
        operation.statisticsMetadata =
            ApplicationUpdateStatisticsMetadata{.completionKind = Completion::downloaded};
        requests.push_back(operation);
    }
    record(requests);
    const int savesBefore = saveCount();

    // Deleting ids that are not stored changes and saves nothing.
    {
        auto context = container_->makeContext();
        EXPECT_EQ(deleteOperationRecords({"missing"}, true, context), 0);
    }
    EXPECT_EQ(saveCount(), savesBefore);

    // Clearing statistics removes downloads, installs and every statistics record.
    {
        auto context = container_->makeContext();
        EXPECT_EQ(clearUpdateStatistics(context), 7) << "distinct ids over both kinds of record";
    }
    const std::set<std::string> remaining = {"Scan", "Update Check", "Observed Update", "Backup",
                                             "Restore"};
    EXPECT_EQ(storedIDs<StoredApplicationOperationRecord>(), remaining);
    EXPECT_TRUE(stored<StoredApplicationUpdateStatisticsRecord>().empty());
    EXPECT_EQ(stored<StoredApplicationReleaseNotes>().size(), 3u);

    {
        auto context = container_->makeContext();
        EXPECT_EQ(deleteOperationRecords({"Observed Update", "Scan"}, true, context), 2);
    }
    EXPECT_EQ(storedIDs<StoredApplicationOperationRecord>().size(), 3u);
    EXPECT_EQ(storedIDs<StoredApplicationReleaseNotes>(),
              (std::set<std::string>{"Download", "Install"}))
        << "notes of deleted records go with them";

    {
        auto context = container_->makeContext();
        EXPECT_EQ(clearOperationHistory(context), 3);
    }
    EXPECT_TRUE(stored<StoredApplicationOperationRecord>().empty());
    EXPECT_TRUE(stored<StoredApplicationReleaseNotes>().empty());
    const int savesAfterClear = saveCount();
    {
        auto context = container_->makeContext();
        EXPECT_EQ(clearOperationHistory(context), 0);
        EXPECT_EQ(clearUpdateStatistics(context), 0);
    }
    EXPECT_EQ(saveCount(), savesAfterClear) << "clearing an empty history saves nothing";
}

} // namespace
} // namespace veltrane
