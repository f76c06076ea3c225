#include "Veltrane/Persistence/ModelContainer.h"

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/ManualMainExecutor.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using namespace std::chrono;

StoredApplicationRecord application(const std::string& id, const std::string& name) {
    StoredApplicationRecord record;
    record.id = id;
    record.name = name;
    record.bundleIdentifier = "org.example." + id;
    record.path = "/Applications/" + name + ".app";
    record.version = "1.0";
    record.build = "100";
    record.source = "sparkle";
    record.updateChannel = "sparkle";
    record.updateStatus = "upToDate";
    record.signingStatus = "unsigned";
    record.firstSeenAt = sys_days{2026y / 3 / 1} + microseconds{1};
    record.lastSeenAt = record.firstSeenAt;
    record.updatedAt = record.firstSeenAt;
    record.isInstalled = true;
    return record;
}

StoredApplicationOperationRecord operation(const std::string& id) {
    StoredApplicationOperationRecord record;
    record.id = id;
    record.applicationID = "app";
    record.bundleIdentifier = "org.example.app";
    record.applicationName = "App";
    record.operation = "Scan";
    record.status = "Succeeded";
    record.createdAt = sys_days{2026y / 3 / 2};
    return record;
}

std::vector<std::string> namesOf(const std::vector<StoredApplicationRecord>& records) {
    std::vector<std::string> names;
    for (const auto& record : records) {
        names.push_back(record.name);
    }
    return names;
}

// Each behaviour runs on a real file in write-ahead-log mode and on the in-memory store.
class ModelContainerTest : public ::testing::TestWithParam<bool> {
protected:
    ModelContainerTest()
        : container_(GetParam() ? ModelContainer::openFile(sandbox_ / "Veltrane.store", executor_)
                                : ModelContainer::inMemory(executor_)) {}

    testing::Sandbox sandbox_;
    ManualMainExecutor executor_;
    std::unique_ptr<ModelContainer> container_;
};

TEST_P(ModelContainerTest, UnsavedWorkIsRolledBackAndSavedWorkStays) {
    {
        auto context = container_->makeContext();
        auto kept = application("kept", "Kept");
        context.insert(kept);
        context.save();
        auto dropped = application("dropped", "Dropped");
        context.insert(dropped);
        EXPECT_EQ(context.fetchAll<StoredApplicationRecord>().size(), 2u);
    }
    {
        auto context = container_->makeContext();
        auto records = context.fetchAll<StoredApplicationRecord>();
        ASSERT_EQ(namesOf(records), std::vector<std::string>{"Kept"});
        records[0].name = "Renamed";
        context.update(records[0]);
        context.rollback();
        EXPECT_EQ(namesOf(context.fetchAll<StoredApplicationRecord>()),
                  std::vector<std::string>{"Kept"});
    }
}

TEST_P(ModelContainerTest, InsertOfAKnownIdReplacesItsRecord) {
    auto context = container_->makeContext();
    auto first = application("same", "First");
    context.insert(first);
    auto second = application("same", "Second");
    second.latestVersion = "2.0";
    context.insert(second);
    context.save();

    EXPECT_EQ(second.persistentID, first.persistentID);
    const auto records = context.fetchAll<StoredApplicationRecord>();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], second);
    EXPECT_TRUE(isSameObject(records[0], first));

    // Operation records may share an id: each insert is a record of its own.
    auto a = operation("op");
    auto b = operation("op");
    context.insert(a);
    context.insert(b);
    EXPECT_NE(a.persistentID, b.persistentID);
    EXPECT_EQ(context.fetchAll<StoredApplicationOperationRecord>().size(), 2u);
}

TEST_P(ModelContainerTest, FetchFiltersSortsAndLimits) {
    auto context = container_->makeContext();
    for (const auto& [id, name, latest, installed] :
         std::vector<std::tuple<std::string, std::string, std::optional<std::string>, bool>>{
             {"b", "Beta", "2.0", true},
             {"a", "Alpha", std::nullopt, true},
             {"c", "Gamma", std::nullopt, false},
             {"d", "Delta", std::nullopt, true},
         }) {
        auto record = application(id, name);
        record.latestVersion = latest;
        record.isInstalled = installed;
        context.insert(record);
    }

    struct Case {
        const char* what;
        FetchDescriptor descriptor;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"insertion order by default", {}, {"Beta", "Alpha", "Gamma", "Delta"}},
        {"equality on a Boolean", {{{"isInstalled", std::int64_t{0}}}}, {"Gamma"}},
        {"an absent value matches absent",
         {{{"latestVersion", std::monostate{}}, {"isInstalled", std::int64_t{1}}}},
         {"Alpha", "Delta"}},
        {"equality on text", {{{"id", std::string("b")}}}, {"Beta"}},
        {"sorted descending",
         {{}, SortDescriptor{"name", false}},
         {"Gamma", "Delta", "Beta", "Alpha"}},
        {"sorted and limited", {{}, SortDescriptor{"name"}, 2}, {"Alpha", "Beta"}},
        {"no match", {{{"id", std::string("zzz")}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(namesOf(context.fetch<StoredApplicationRecord>(c.descriptor)), c.names);
    }

    for (const auto& bad :
         {FetchDescriptor{{{"nope", std::string("x")}}},
          FetchDescriptor{{}, SortDescriptor{"ZNAME"}}, FetchDescriptor{{}, std::nullopt, 0}}) {
        EXPECT_THROW((void)context.fetch<StoredApplicationRecord>(bad), ModelContextError);
    }
}

TEST_P(ModelContainerTest, UpdateAndRemoveGoByPersistentIdentity) {
    auto context = container_->makeContext();
    auto record = application("x", "X");
    EXPECT_THROW(context.update(record), ModelContextError);
    EXPECT_THROW(context.remove(record), ModelContextError);
    context.insert(record);
    auto other = application("y", "Y");
    context.insert(other);

    record.updateStatus = "updateAvailable";
    context.update(record);
    context.remove(other);
    context.save();

    const auto records = context.fetchAll<StoredApplicationRecord>();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], record);
    // A record removed meanwhile cannot be written back.
    EXPECT_THROW(context.update(other), ModelContextError);
}

TEST_P(ModelContainerTest, DidSaveFiresOnTheMainExecutorOncePerSave) {
    std::vector<ModelContainer::ChangedEntities> saves;
    container_->didSave().connect([&](const auto& changed) { saves.push_back(changed); });

    auto context = container_->makeContext();
    auto record = application("x", "X");
    context.insert(record);
    auto op = operation("op");
    context.insert(op);
    context.save();
    EXPECT_TRUE(saves.empty()) << "handlers run only when the main executor is pumped";

    // Reading and saving, rolling back or discarding a context writes nothing: no signal.
    (void)context.fetchAll<StoredApplicationRecord>();
    context.save();
    context.insert(record);
    context.rollback();
    {
        auto discarded = container_->makeContext();
        discarded.insert(record);
    }
    executor_.runPending();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], (ModelContainer::ChangedEntities{"StoredApplicationOperationRecord",
                                                         "StoredApplicationRecord"}));

    context.remove(op);
    context.save();
    executor_.runPending();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1], ModelContainer::ChangedEntities{"StoredApplicationOperationRecord"});
}

TEST_P(ModelContainerTest, ASecondLiveContextOnOneThreadIsRefusedNotDeadlocked) {
    auto first = container_->makeContext();
    (void)first.fetchAll<StoredApplicationRecord>();
    auto second = container_->makeContext();
    EXPECT_THROW((void)second.fetchAll<StoredApplicationRecord>(), std::logic_error);
    first.save();
    EXPECT_NO_THROW((void)second.fetchAll<StoredApplicationRecord>());
}

TEST_P(ModelContainerTest, AnotherThreadsContextWaitsForTheUnitOfWorkInProgress) {
    auto writer = container_->makeContext();
    (void)writer.fetchAll<StoredApplicationRecord>();
    // The reader cannot take the connection before the writer saves, so it sees the saved record.
    auto reader = std::async(std::launch::async, [&] {
        auto context = container_->makeContext();
        return namesOf(context.fetchAll<StoredApplicationRecord>());
    });
    auto record = application("x", "X");
    writer.insert(record);
    writer.save();
    EXPECT_EQ(reader.get(), std::vector<std::string>{"X"});
}

INSTANTIATE_TEST_SUITE_P(Stores, ModelContainerTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "File" : "InMemory"; });

TEST(ModelContainerFile, SavedRecordsSurviveReopeningAndTheFileUsesWriteAheadLog) {
    testing::Sandbox sandbox;
    ManualMainExecutor executor;
    const auto path = sandbox / "Veltrane.store";
    auto record = application("x", "X");
    record.installedUpdateAt = sys_days{2026y / 4 / 5} + microseconds{123457};
    {
        auto container = ModelContainer::openFile(path, executor);
        EXPECT_FALSE(container->previousVersion().has_value());
        auto context = container->makeContext();
        context.insert(record);
        context.save();
    }
    auto reopened = ModelContainer::openFile(path, executor);
    EXPECT_EQ(reopened->previousVersion(), (SchemaVersionIdentifier{8, 0, 0}));
    auto context = reopened->makeContext();
    EXPECT_EQ(context.fetchAll<StoredApplicationRecord>(), std::vector{record});

    SQLiteDatabase raw(path, SQLiteOpenMode::readOnly);
    EXPECT_EQ(raw.journalMode(), "wal");
}

} // namespace
} // namespace veltrane
