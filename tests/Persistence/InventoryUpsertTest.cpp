#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Persistence/InventoryUpsert.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using namespace std::chrono;
using Item = AppInventoryItem;

const Date t0 = sys_days{2026y / 3 / 1};

Date at(int hour) {
    return t0 + hours{hour};
}

Item application(const std::string& name, const std::string& version = "1.0") {
    return testing::makeTestItem([&](Item& item) {
        item.path = "/Applications/" + name + ".app";
        item.id = item.path;
        item.name = name;
        item.bundleIdentifier = "com.example." + name;
        item.version = version;
    });
}

struct UpsertCall {
    bool preservingEnrichedVerdicts = false;
    std::vector<std::string> excludedRootPaths{};
    bool isStateChange = false;
    std::set<std::string> excludingExternalUpdateIDs{};
};

// Each behaviour runs on a real file in write-ahead-log mode and on the in-memory store.
class InventoryUpsertTest : public ::testing::TestWithParam<bool> {
protected:
    InventoryUpsertTest()
        : container_(GetParam() ? ModelContainer::openFile(sandbox_ / "Veltrane.store", executor_)
                                : ModelContainer::inMemory(executor_)) {
        container_->didSave().connect([this](const auto&) { ++saves_; });
    }

    // One write in its own context, as the store's writer makes them.
    int upsert(const std::vector<Item>& items, Date seenAt, const UpsertCall& call = {},
               const std::stop_token& stopToken = {}) {
        auto context = container_->makeContext();
        const int installed =
            upsertInventory(items, seenAt, call.preservingEnrichedVerdicts, call.excludedRootPaths,
                            call.isStateChange, call.excludingExternalUpdateIDs, context,
                            privateApplications_, stopToken);
        return installed;
    }

    template <class Record>
    std::vector<Record> stored() {
        auto context = container_->makeContext();
        return context.fetchAll<Record>();
    }

    StoredApplicationRecord storedRecord(const std::string& id) {
        for (auto& record : stored<StoredApplicationRecord>()) {
            if (record.id == id) {
                return record;
            }
        }
        ADD_FAILURE() << "no record " << id;
        return {};
    }

    int saveCount() {
        executor_.runPending();
        return saves_;
    }

    testing::Sandbox sandbox_;
    ManualMainExecutor executor_;
    std::unique_ptr<ModelContainer> container_;
    PrivateApplicationPolicy privateApplications_;
    int saves_ = 0;
};

TEST_P(InventoryUpsertTest, CreatesOneRecordPerIdAndCountsInstalledApplicationsButItself) {
    auto itself = application("Veltrane");
    itself.bundleIdentifier = "COM.zantiva-technologies.veltrane";
    auto first = application("Alpha");
    auto again = first;
    again.name = "Alpha Renamed";

    EXPECT_EQ(upsert({first, application("Beta"), itself, again}, at(1)), 2);
    const auto records = stored<StoredApplicationRecord>();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(storedRecord(first.id).name, "Alpha Renamed");
    EXPECT_EQ(storedRecord(first.id).firstSeenAt, at(1));
    EXPECT_TRUE(storedRecord(itself.id).isInstalled);
    EXPECT_EQ(saveCount(), 1);
}

TEST_P(InventoryUpsertTest, UnchangedRecordsAreNotWrittenAndNothingIsSaved) {
    const std::vector<Item> items = {application("Alpha"), application("Beta")};
    upsert(items, at(1));
    ASSERT_EQ(saveCount(), 1);

    // A state change with the same items touches nothing, however often it comes.
    EXPECT_EQ(upsert(items, at(2), {.isStateChange = true}), 2);
    EXPECT_EQ(upsert(items, at(3), {.isStateChange = true}), 2);
    EXPECT_EQ(saveCount(), 1);
    EXPECT_EQ(storedRecord(items[0].id).updatedAt, at(1));

    // A full write at the same time as the last one has nothing to do either...
    upsert(items, at(1));
    EXPECT_EQ(saveCount(), 1);
    // ...but a later one marks every record seen.
    upsert(items, at(4));
    EXPECT_EQ(saveCount(), 2);
    EXPECT_EQ(storedRecord(items[1].id).lastSeenAt, at(4));

    // A state change writes the new state without marking the record seen.
    auto changed = items;
    changed[0].updateStatus = Item::UpdateStatus::updateAvailable;
    changed[0].latestVersion = "2.0";
    upsert(changed, at(5), {.isStateChange = true});
    EXPECT_EQ(saveCount(), 3);
    const auto record = storedRecord(items[0].id);
    EXPECT_EQ(record.latestVersion, "2.0");
    EXPECT_EQ(record.lastSeenAt, at(4));
    EXPECT_EQ(record.updatedAt, at(5));
}

TEST_P(InventoryUpsertTest, RecordsAVersionRiseMadeOutsideTheApplication) {
    upsert({application("Alpha", "1.0")}, at(1));
    EXPECT_EQ(upsert({application("Alpha", "1.1")}, at(2)), 1);

    const auto operations = stored<StoredApplicationOperationRecord>();
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].operation, "Observed Update");
    EXPECT_EQ(operations[0].status, "Succeeded");
    EXPECT_EQ(operations[0].detail, "Update detected outside Veltrane: 1.0 \u2192 1.1.");
    EXPECT_EQ(operations[0].applicationID, "/Applications/Alpha.app");
    EXPECT_EQ(operations[0].artifactPath, std::nullopt);
    EXPECT_EQ(operations[0].createdAt, at(2));

    const auto statistics = stored<StoredApplicationUpdateStatisticsRecord>();
    ASSERT_EQ(statistics.size(), 1u);
    EXPECT_EQ(statistics[0].id, operations[0].id);
    EXPECT_EQ(statistics[0].operation, "Observed Update");
    EXPECT_EQ(statistics[0].completionKind, "observedExternalUpdate");
    EXPECT_EQ(statistics[0].fromVersion, "1.0");
    EXPECT_EQ(statistics[0].toVersion, "1.1");
    EXPECT_EQ(statistics[0].downloadedBytes, std::nullopt);
    EXPECT_EQ(statistics[0].createdAt, at(2));

    const auto record = storedRecord("/Applications/Alpha.app");
    EXPECT_EQ(record.version, "1.1");
    EXPECT_EQ(record.installedUpdateAt, at(2));

    // The same version seen again is no rise.
    upsert({application("Alpha", "1.1")}, at(3));
    EXPECT_EQ(stored<StoredApplicationOperationRecord>().size(), 1u);
}

TEST_P(InventoryUpsertTest, TellsHomebrewUpdatesFromExternalOnes) {
    struct Case {
        std::string path;
        Item::UpdateChannel channel;
        std::string detail;
        std::string completionKind;
    };
    const Case cases[] = {
        {"homebrew-cask:alpha", Item::UpdateChannel::homebrewCask,
         "Homebrew version change detected: 1.0 \u2192 1.1.", "observedHomebrewUpdate"},
        {"homebrew-formula:beta", Item::UpdateChannel::homebrewFormula,
         "Homebrew version change detected: 1.0 \u2192 1.1.", "observedHomebrewUpdate"},
        {"/opt/homebrew/bin/gamma", Item::UpdateChannel::homebrewFormula,
         "Update detected outside Veltrane: 1.0 \u2192 1.1.", "observedExternalUpdate"},
    };
    int hour = 0;
    for (const auto& c : cases) {
        auto item = application("Package");
        item.id = c.path;
        item.path = c.path;
        item.updateChannel = c.channel;
        upsert({item}, at(++hour));
        item.version = "1.1";
        upsert({item}, at(++hour));

        auto statistics = stored<StoredApplicationUpdateStatisticsRecord>();
        ASSERT_FALSE(statistics.empty());
        EXPECT_EQ(statistics.back().applicationID, c.path);
        EXPECT_EQ(statistics.back().completionKind, c.completionKind) << c.path;
        EXPECT_EQ(stored<StoredApplicationOperationRecord>().back().detail, c.detail) << c.path;
    }
}

TEST_P(InventoryUpsertTest, TheApplicationsOwnInstallsAreNotObservedUpdates) {
    struct Case {
        const char* name;
        std::string completionKind;
        std::string toVersion;
        int createdAtHour; // the record was last seen at hour 1
        bool recordsObservedUpdate;
    };
    const Case cases[] = {
        {"verified since last seen", "verifiedInstall", "1.1", 1, false},
        {"verified before last seen", "verifiedInstall", "1.1", 0, true},
        {"verified another version", "verifiedInstall", "1.2", 1, true},
        {"pending long ago", "pending", "9.9", -100, false},
        {"downloaded only", "downloaded", "1.1", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = application(c.name);
        item.id = std::string("/Applications/") + c.name + ".app";
        upsert({item}, at(1));
        {
            auto context = container_->makeContext();
            auto statistics = makeStatisticsRecord(
                std::string("install-") + c.name, item, ApplicationOperationKind::install,
                ApplicationOperationStatus::succeeded, {}, at(c.createdAtHour));
            statistics.completionKind = c.completionKind;
            statistics.toVersion = c.toVersion;
            context.insert(statistics);
            context.save();
        }
        item.version = "1.1";
        const auto before = stored<StoredApplicationOperationRecord>().size();
        upsert({item}, at(2));
        EXPECT_EQ(stored<StoredApplicationOperationRecord>().size() - before,
                  c.recordsObservedUpdate ? 1u : 0u);
        EXPECT_EQ(storedRecord(item.id).version, "1.1");
    }
}

TEST_P(InventoryUpsertTest, RecordsNoObservedUpdateWhenTheRiseCannotBeTrusted) {
    struct Case {
        const char* name;
        std::function<void(Item& before, Item& after, UpsertCall& call)> adjust;
    };
    const Case cases[] = {
        {"state change", [](Item&, Item&, UpsertCall& call) { call.isStateChange = true; }},
        {"excluded id", [](Item&, Item& after,
                           UpsertCall& call) { call.excludingExternalUpdateIDs = {after.id}; }},
        {"install error stored",
         [](Item& before, Item&, UpsertCall&) { before.updateInstallError = "failed"; }},
        {"install error now",
         [](Item&, Item& after, UpsertCall&) { after.updateInstallError = "failed"; }},
        {"bundle identifier changed",
         [](Item&, Item& after, UpsertCall&) { after.bundleIdentifier += ".other"; }},
        {"bundle identifier case changed",
         [](Item&, Item& after, UpsertCall&) { after.bundleIdentifier = "COM.example.x"; }},
        {"team appeared", [](Item& before, Item&, UpsertCall&) { before.teamIdentifier.reset(); }},
        {"team disappeared", [](Item&, Item& after, UpsertCall&) { after.teamIdentifier.reset(); }},
        {"unknown before", [](Item& before, Item&, UpsertCall&) { before.version = "Unknown"; }},
        {"empty before", [](Item& before, Item&, UpsertCall&) { before.version = ""; }},
        {"unknown now", [](Item&, Item& after, UpsertCall&) { after.version = "Unknown"; }},
        {"version went down", [](Item&, Item& after, UpsertCall&) { after.version = "0.9"; }},
        {"same version, no stored build",
         [](Item& before, Item& after, UpsertCall&) {
             before.build = "";
             after.version = before.version;
             after.build = "200";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = application("x", "1.0");
        before.id = std::string("/Applications/") + c.name + ".app";
        before.path = before.id;
        before.bundleIdentifier = "com.example.x";
        auto after = before;
        after.version = "1.1";
        UpsertCall call;
        c.adjust(before, after, call);
        upsert({before}, at(1));
        upsert({after}, at(2), call);
        EXPECT_TRUE(stored<StoredApplicationOperationRecord>().empty());
        EXPECT_EQ(storedRecord(before.id).version, after.version);
    }
    // A build rise of the same version does count.
    auto before = application("Built", "1.0");
    upsert({before}, at(1));
    before.build = "200";
    upsert({before}, at(2));
    ASSERT_EQ(stored<StoredApplicationOperationRecord>().size(), 1u);
}

TEST_P(InventoryUpsertTest, MarksVanishedApplicationsGoneOutsideExcludedRoots) {
    auto kept = application("Kept");
    auto external = application("External");
    external.path = "/Volumes/Backup/External.app";
    external.id = external.path;
    auto vanished = application("Vanished");
    upsert({kept, external, vanished}, at(1));

    // Excluded roots compare like scan roots: letter case does not matter.
    EXPECT_EQ(upsert({kept}, at(2), {.excludedRootPaths = {"/volumes/backup"}}), 2);
    EXPECT_FALSE(storedRecord(vanished.id).isInstalled);
    EXPECT_EQ(storedRecord(vanished.id).updatedAt, at(2));
    EXPECT_EQ(storedRecord(vanished.id).lastSeenAt, at(1));
    EXPECT_TRUE(storedRecord(external.id).isInstalled);

    // A state change never marks anything gone.
    EXPECT_EQ(upsert({}, at(3), {.isStateChange = true}), 2);
    // An empty full write leaves only what lies in excluded roots; records are never deleted.
    EXPECT_EQ(upsert({}, at(4)), 0);
    EXPECT_EQ(stored<StoredApplicationRecord>().size(), 3u);
    EXPECT_FALSE(storedRecord(external.id).isInstalled);

    // Found again, the record is installed again.
    EXPECT_EQ(upsert({vanished}, at(5)), 1);
    EXPECT_TRUE(storedRecord(vanished.id).isInstalled);
}

TEST_P(InventoryUpsertTest, ApplicationsExcludedByTheirDeveloperAreNotWrittenAndCountAsGone) {
    const auto bundle = sandbox_.makeDirectory("Apps/Internal.app");
    auto item = application("Internal");
    item.path = bundle.string();
    item.id = item.path;
    upsert({item}, at(1));
    ASSERT_TRUE(storedRecord(item.id).isInstalled);

    const auto info = PropertyListValue::serialize(
        PropertyListValue::Dictionary{{"SensitiveCompanyInternalApp", true}},
        PropertyListFormat::xml);
    sandbox_.writeFile("Apps/Internal.app/Contents/Info.plist",
                       std::string(info.begin(), info.end()));
    item.name = "Renamed";
    EXPECT_EQ(upsert({item}, at(2), {.excludedRootPaths = {"/Volumes/Other"}}), 0);
    const auto record = storedRecord(item.id);
    EXPECT_FALSE(record.isInstalled);
    EXPECT_EQ(record.name, "Internal");
    EXPECT_TRUE(privateApplications_.privateIdentities().matches(item.bundleIdentifier));

    // A new excluded item gets no record at all; inside an excluded root it is not marked gone.
    auto other = item;
    other.id = "other";
    EXPECT_EQ(upsert({other}, at(3), {.excludedRootPaths = {sandbox_.path().string()}}), 0);
    EXPECT_EQ(stored<StoredApplicationRecord>().size(), 1u);
}

TEST_P(InventoryUpsertTest, StoresErrorTextsWithoutSecrets) {
    auto item = application("Alpha");
    item.updateCheckError = "Feed https://user:hunter2@example.com/feed failed";
    item.updateDownloadError = "Authorization: Bearer abc.def";
    item.updateInstallError = "password=hunter2";
    upsert({item}, at(1));
    item.updateCheckError = "Token: hunter3";
    upsert({item}, at(2), {.isStateChange = true});

    const auto record = storedRecord(item.id);
    for (const auto& text :
         {record.updateCheckError, record.updateDownloadError, record.updateInstallError}) {
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->find("hunter"), std::string::npos) << *text;
        EXPECT_EQ(text->find("abc.def"), std::string::npos) << *text;
    }
}

TEST_P(InventoryUpsertTest, PreservesEnrichedVerdictsOnlyForTheSameInstalledCopy) {
    auto enriched = application("Alpha");
    enriched.updateChannel = Item::UpdateChannel::sparkle;
    enriched.updateStatus = Item::UpdateStatus::updateAvailable;
    enriched.latestVersion = "2.0";
    enriched.homebrewAdoptionCandidate = HomebrewAdoptionCandidate{};
    enriched.homebrewAdoptionCandidate->token = "alpha";
    upsert({enriched}, at(1));
    ASSERT_TRUE(storedRecord(enriched.id).homebrewAdoptionSuggestionData);

    // A scan that found no update source for the same copy.
    auto plain = application("Alpha");
    plain.updateStatus = Item::UpdateStatus::unknown;
    upsert({plain}, at(2), {.preservingEnrichedVerdicts = true});
    auto record = storedRecord(plain.id);
    EXPECT_EQ(record.latestVersion, "2.0");
    EXPECT_EQ(record.updateChannel, "Sparkle");
    EXPECT_EQ(record.lastSeenAt, at(2));
    EXPECT_TRUE(record.homebrewAdoptionSuggestionData);

    // Another copy (its team changed): neither the facts nor the suggestion are kept.
    auto moved = plain;
    moved.teamIdentifier = "ZZZZZ99999";
    upsert({moved}, at(3), {.preservingEnrichedVerdicts = true});
    record = storedRecord(plain.id);
    EXPECT_EQ(record.latestVersion, std::nullopt);
    EXPECT_EQ(record.updateChannel, "Direct");
    EXPECT_FALSE(record.homebrewAdoptionSuggestionData);

    // Without the flag nothing is preserved.
    upsert({enriched}, at(4));
    upsert({plain}, at(5));
    EXPECT_EQ(storedRecord(plain.id).latestVersion, std::nullopt);
}

TEST_P(InventoryUpsertTest, CancellationOfAFullWriteLeavesTheStoreAsItWas) {
    upsert({application("Alpha")}, at(1));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(
        upsert({application("Alpha", "2.0"), application("Beta")}, at(2), {}, stop.get_token()),
        CancellationError);
    EXPECT_EQ(stored<StoredApplicationRecord>().size(), 1u);
    EXPECT_EQ(storedRecord(application("Alpha").id).version, "1.0");
    EXPECT_EQ(saveCount(), 1);

    // A state-change write is not cancelled.
    EXPECT_EQ(upsert({application("Beta")}, at(3), {.isStateChange = true}, stop.get_token()), 2);
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, InventoryUpsertTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

} // namespace
} // namespace veltrane
