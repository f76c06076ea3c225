// The launch restore: the repair of mistaken verified installs, then the snapshot of the stored
// inventory.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Persistence/PersistenceSnapshot.h"
#include "Veltrane/Persistence/StatisticsRepair.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using namespace std::chrono;
using Item = AppInventoryItem;

const Date t0 = sys_days{2026y / 4 / 1};

Date at(int hour) {
    return t0 + hours{hour};
}

const std::string installedHash(40, 'a');
const std::string mistakenDetail = "Verified Veltrane-managed update from 1.9 to 2.0 (200).";

class LaunchRestoreTest : public ::testing::TestWithParam<bool> {
protected:
    LaunchRestoreTest()
        : container_(GetParam() ? ModelContainer::openFile(sandbox_ / "Veltrane.store", executor_)
                                : ModelContainer::inMemory(executor_)) {
        container_->didSave().connect([this](const auto&) { ++saves_; });
    }

    template <class Record>
    void insert(Record record) {
        auto context = container_->makeContext();
        context.insert(record);
        context.save();
    }

    template <class Record>
    std::vector<Record> stored() {
        auto context = container_->makeContext();
        return context.fetchAll<Record>();
    }

    int saveCount() {
        executor_.runPending();
        return saves_;
    }

    testing::Sandbox sandbox_;
    ManualMainExecutor executor_;
    std::unique_ptr<ModelContainer> container_;
    int saves_ = 0;
};

// --- Repair of mistaken verified installs ---

ReviewedReleaseIdentityPolicy reviewedPolicy(const std::string& targetReleaseVersion) {
    return {
        .bundleIdentifier = "com.example.faces",
        .repository = "owner/Faces",
        .repositoryID = 1,
        .allowedPreviousTeamIdentifier = "ABCDE12345",
        .targetReleaseVersion = targetReleaseVersion,
        .targetBundleVersion = "2.1",
        .targetBundleBuild = "210",
        .targetArchiveSHA256 = std::string(64, 'b'),
        .targetDownloadURL = testing::testURL("https://example.com/owner/Faces/Faces.zip"),
        .releases = {{.codeDirectoryHash = std::string(40, 'c'),
                      .releaseVersion = "1.9",
                      .bundleVersion = "2.0",
                      .bundleBuild = "200",
                      .teamIdentifier = "ABCDE12345"},
                     {.codeDirectoryHash = installedHash,
                      .releaseVersion = "1.9",
                      .bundleVersion = "2.0",
                      .bundleBuild = "200",
                      .teamIdentifier = std::nullopt}},
    };
}

// The installed copy: the ad-hoc-signed release 1.9, whose bundle says 2.0 (200).
Item reviewedItem(const std::string& targetReleaseVersion = "2.1") {
    return testing::makeTestItem([&](Item& item) {
        item.path = "/Applications/Faces.app";
        item.id = item.path;
        item.name = "Faces";
        item.bundleIdentifier = "com.example.faces";
        item.version = "2.0";
        item.build = "200";
        item.teamIdentifier.reset();
        item.catalogUpdatePolicy = CatalogUpdatePolicy{};
        item.catalogUpdatePolicy->reviewedReleaseIdentity = reviewedPolicy(targetReleaseVersion);
    });
}

struct RepairFixture {
    std::string id;
    std::string from;
    std::string to;
    std::string detail;
    std::string completionKind = "verifiedInstall";
    Date createdAt;
};

struct RepairEnvironment {
    bool covers = true;
    // When set, only this application's offer is covered.
    std::optional<std::string> coveredID{};
    std::optional<std::string> hash = installedHash;
    std::vector<std::string> hashReads{};

    MistakenInstallRepairCollaborators collaborators() {
        return {
            .coversOffer =
                [this](const ReviewedReleaseIdentityPolicy& policy, const Item& item) {
                    return covers && policy.bundleIdentifier == item.bundleIdentifier &&
                           (!coveredID || *coveredID == item.id);
                },
            .readCodeDirectoryHash =
                [this](const std::filesystem::path& path) {
                    hashReads.push_back(path.string());
                    return hash;
                },
        };
    }
};

class MistakenInstallRepairTest : public LaunchRestoreTest {
protected:
    // The application record with `installedUpdateAt`, and each install as an operation record
    // and its statistics record.
    void store(const Item& item, std::optional<Date> installedUpdateAt,
               const std::vector<RepairFixture>& installs) {
        auto record = makeStoredApplicationRecord(item, at(0));
        record.installedUpdateAt = installedUpdateAt;
        insert(record);
        for (const auto& install : installs) {
            auto operation = makeOperationRecord(item, ApplicationOperationKind::install,
                                                 ApplicationOperationStatus::succeeded,
                                                 install.detail, std::nullopt, install.createdAt);
            operation.id = install.id;
            insert(operation);
            auto statistics = makeStatisticsRecord(
                install.id, item, ApplicationOperationKind::install,
                ApplicationOperationStatus::succeeded,
                {.fromVersion = install.from, .toVersion = install.to}, install.createdAt);
            statistics.completionKind = install.completionKind;
            insert(statistics);
        }
    }

    void repair(RepairEnvironment& environment) {
        auto context = container_->makeContext();
        repairMistakenVerifiedInstalls(context, environment.collaborators());
    }

    std::map<std::string, std::string> statisticsStates() {
        std::map<std::string, std::string> states;
        for (const auto& statistics : stored<StoredApplicationUpdateStatisticsRecord>()) {
            states[statistics.id] = statistics.status + "/" + statistics.completionKind;
        }
        return states;
    }
};

TEST_P(MistakenInstallRepairTest, CorrectsAnInstallOfTheReleaseAlreadyInstalled) {
    const auto item = reviewedItem();
    store(item, at(5),
          {{"earlier", "1.8", "1.9", "Verified Veltrane-managed update from 1.8 to 1.9.",
            "verifiedInstall", at(2)},
           {"mistaken", "1.9", "2.0 (200)", mistakenDetail, "verifiedInstall", at(5)}});
    const int savesBefore = saveCount();

    RepairEnvironment environment;
    repair(environment);
    EXPECT_EQ(environment.hashReads, std::vector<std::string>{"/Applications/Faces.app"});
    EXPECT_EQ(saveCount(), savesBefore + 1);

    EXPECT_EQ(statisticsStates(),
              (std::map<std::string, std::string>{{"earlier", "Succeeded/verifiedInstall"},
                                                  {"mistaken", "Failed/noVerifiedChange"}}));
    const auto operations = stored<StoredApplicationOperationRecord>();
    ASSERT_EQ(operations.size(), 2u);
    EXPECT_EQ(operations[0].status, "Succeeded");
    EXPECT_EQ(operations[1].status, "Failed");
    EXPECT_EQ(operations[1].detail,
              "No update was verified. Veltrane previously mistook the app's version labels for "
              "an installed upgrade. The original attempt was from 1.9 to 2.0 (200).");
    // The corrected install had set the date: it falls back to the earlier verified install.
    EXPECT_EQ(stored<StoredApplicationRecord>()[0].installedUpdateAt, at(2));

    // A second run finds nothing left to correct.
    repair(environment);
    EXPECT_EQ(saveCount(), savesBefore + 1);
}

TEST_P(MistakenInstallRepairTest, InstalledUpdateDateFallsBackOnlyWhenTheCorrectedInstallSetIt) {
    struct Case {
        const char* name;
        std::optional<Date> installedUpdateAt;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {"set by the corrected install", at(5), std::nullopt},
        {"set by something else", at(7), at(7)},
        {"never set", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = reviewedItem();
        item.id = c.name;
        store(item, c.installedUpdateAt,
              {{std::string("install-") + c.name, "1.9", "2.0 (200)", mistakenDetail,
                "verifiedInstall", at(5)}});
        RepairEnvironment environment;
        repair(environment);
        for (const auto& record : stored<StoredApplicationRecord>()) {
            if (record.id == c.name) {
                EXPECT_EQ(record.installedUpdateAt, c.expected);
            }
        }
        EXPECT_EQ(statisticsStates()[std::string("install-") + c.name], "Failed/noVerifiedChange");
    }
}

TEST_P(MistakenInstallRepairTest, LeavesEverythingElseAlone) {
    struct Case {
        const char* name;
        std::function<void(Item&, RepairFixture&, RepairEnvironment&)> adjust;
    };
    const Case cases[] = {
        {"another detail",
         [](Item&, RepairFixture& install, RepairEnvironment&) {
             install.detail = "Verified Veltrane-managed update from 1.9 to 2.0.";
         }},
        {"target not newer than the installed release",
         [](Item& item, RepairFixture&, RepairEnvironment&) { item = reviewedItem("1.9"); }},
        {"signature does not validate",
         [](Item&, RepairFixture&, RepairEnvironment& environment) { environment.hash.reset(); }},
        {"policy does not cover the offer",
         [](Item&, RepairFixture&, RepairEnvironment& environment) { environment.covers = false; }},
        {"installed copy signed by a team",
         [](Item& item, RepairFixture&, RepairEnvironment&) {
             item.teamIdentifier = "ABCDE12345";
         }},
        {"other installed build",
         [](Item& item, RepairFixture&, RepairEnvironment&) { item.build = "201"; }},
        {"other recorded version",
         [](Item&, RepairFixture& install, RepairEnvironment&) { install.to = "2.0"; }},
        {"not a verified install",
         [](Item&, RepairFixture& install, RepairEnvironment&) {
             install.completionKind = "installerHandoff";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = reviewedItem();
        item.id = c.name;
        RepairFixture install{std::string("install-") + c.name,
                              "1.9",
                              "2.0 (200)",
                              mistakenDetail,
                              "verifiedInstall",
                              at(5)};
        RepairEnvironment environment{.coveredID = c.name};
        c.adjust(item, install, environment);
        item.id = c.name;
        store(item, at(5), {install});
        const auto statisticsBefore = stored<StoredApplicationUpdateStatisticsRecord>();
        const auto operationsBefore = stored<StoredApplicationOperationRecord>();
        const int savesBefore = saveCount();
        repair(environment);
        EXPECT_EQ(stored<StoredApplicationUpdateStatisticsRecord>(), statisticsBefore);
        EXPECT_EQ(stored<StoredApplicationOperationRecord>(), operationsBefore);
        EXPECT_EQ(saveCount(), savesBefore);
    }
}

TEST_P(MistakenInstallRepairTest, ByDefaultNoReviewedOfferIsCoveredAndNothingIsRead) {
    store(reviewedItem(), at(5),
          {{"mistaken", "1.9", "2.0 (200)", mistakenDetail, "verifiedInstall", at(5)}});
    auto context = container_->makeContext();
    bool hashRead = false;
    repairMistakenVerifiedInstalls(context, {.readCodeDirectoryHash = [&](const auto&) {
                                       hashRead = true;
                                       return std::optional<std::string>(installedHash);
                                   }});
    context.rollback();
    EXPECT_FALSE(hashRead);
    EXPECT_EQ(statisticsStates()["mistaken"], "Succeeded/verifiedInstall");
}

// --- Launch snapshot ---

TEST_P(LaunchRestoreTest, AnEmptyStoreRestoresNothingAndWritesNothing) {
    auto context = container_->makeContext();
    PrivateApplicationPolicy privateApplications;
    RepairEnvironment environment;
    repairMistakenVerifiedInstalls(context, environment.collaborators());
    EXPECT_EQ(loadPersistenceSnapshot(context, privateApplications),
              ApplicationPersistenceSnapshot{});
    EXPECT_TRUE(loadRecentlyUpdatedApplications(context).empty());
    EXPECT_FALSE(context.hasChanges());
    context.rollback();
    EXPECT_EQ(saveCount(), 0);
}

TEST_P(LaunchRestoreTest, SnapshotHoldsInstalledApplicationsByNameWithTheirLatestDates) {
    const auto excludedBundle = sandbox_.makeDirectory("Internal.app");
    const auto info = PropertyListValue::serialize(
        PropertyListValue::Dictionary{{"SensitiveCompanyInternalApp", true}},
        PropertyListFormat::binary);
    sandbox_.writeFile("Internal.app/Contents/Info.plist", std::string(info.begin(), info.end()));

    struct Row {
        std::string name;
        std::string bundleIdentifier;
        std::string path;
        bool isInstalled;
        Date lastSeenAt;
        std::optional<Date> lastUpdateCheckedAt;
    };
    const Row rows[] = {
        {"beta", "com.example.beta", "/Applications/beta.app", true, at(3), at(1)},
        {"Alpha", "com.example.alpha", "/Applications/Alpha.app", true, at(2), std::nullopt},
        // Developer-excluded: left out, but its date counts.
        {"Internal", "com.corp.internal", excludedBundle.string(), true, at(6), std::nullopt},
        // The application itself and gone applications neither show nor count.
        {"Veltrane", "COM.Zantiva-Technologies.VELTRANE", "/Applications/Veltrane.app", true, at(9),
         at(9)},
        {"Gone", "com.example.gone", "/Applications/Gone.app", false, at(8), at(8)},
    };
    for (const auto& row : rows) {
        auto record = makeStoredApplicationRecord(testing::makeTestItem([&](Item& item) {
                                                      item.id = row.path;
                                                      item.path = row.path;
                                                      item.name = row.name;
                                                      item.bundleIdentifier = row.bundleIdentifier;
                                                      item.updateCheckedAt =
                                                          row.lastUpdateCheckedAt;
                                                  }),
                                                  row.lastSeenAt);
        record.isInstalled = row.isInstalled;
        insert(record);
    }

    PrivateApplicationPolicy privateApplications;
    auto context = container_->makeContext();
    const auto snapshot = loadPersistenceSnapshot(context, privateApplications);
    ASSERT_EQ(snapshot.applications.size(), 2u);
    EXPECT_EQ(snapshot.applications[0].name, "Alpha");
    EXPECT_EQ(snapshot.applications[1].name, "beta");
    EXPECT_EQ(snapshot.applications[1],
              inventoryItem(context.fetchAll<StoredApplicationRecord>()[0]));
    EXPECT_EQ(snapshot.lastSeenAt, at(6));
    EXPECT_EQ(snapshot.lastUpdateCheckedAt, at(1));
    EXPECT_FALSE(context.hasChanges());
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, LaunchRestoreTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });
INSTANTIATE_TEST_SUITE_P(FileAndMemory, MistakenInstallRepairTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

} // namespace
} // namespace veltrane
