#include "Veltrane/Persistence/ApplicationPersistenceWriter.h"

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Persistence/SQLite.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using namespace std::chrono;
using Item = AppInventoryItem;

// Only keeps a broken test from hanging; never decides a result.
constexpr auto hangGuard = seconds(30);

Item application(const std::string& name) {
    return testing::makeTestItem([&](Item& item) {
        item.path = "/Applications/" + name + ".app";
        item.id = item.path;
        item.name = name;
        item.bundleIdentifier = "com.example." + name;
    });
}

class ApplicationPersistenceWriterTest : public ::testing::Test {
protected:
    ApplicationPersistenceWriterTest()
        : container_(ModelContainer::openFile(storePath(), executor_))
        , writer_(std::make_unique<ApplicationPersistenceBackgroundWriter>(
              *container_, privateApplications_, clock_)) {}

    ~ApplicationPersistenceWriterTest() override {
        // The writer goes before the container it writes to.
        writer_.reset();
    }

    [[nodiscard]] std::filesystem::path storePath() const { return sandbox_ / "Veltrane.store"; }

    // A coalesced submission from another thread, as the inventory view makes them.
    std::future<int> submit(std::vector<Item> items) {
        return std::async(std::launch::async, [this, items = std::move(items)] {
            return writer_->upsertApplications(items, clock_.now(), false, {},
                                               ApplicationWriteIntent::coalesced, {});
        });
    }

    // Blocks until the writer has received `count` coalesced submissions in all.
    void waitForSubmissions(std::uint64_t count) {
        const auto giveUp = steady_clock::now() + hangGuard;
        while (writer_->submittedStateChanges() < count) {
            ASSERT_LT(steady_clock::now(), giveUp) << "the submission never arrived";
            std::this_thread::yield();
        }
    }

    static int resultOf(std::future<int>& result) {
        if (result.wait_for(hangGuard) != std::future_status::ready) {
            ADD_FAILURE() << "the write never completed";
            return -1;
        }
        return result.get();
    }

    static bool isDone(std::future<int>& result) {
        return result.wait_for(seconds(0)) == std::future_status::ready;
    }

    std::set<std::string> storedNames() {
        auto context = container_->makeContext();
        std::set<std::string> names;
        for (const auto& record : context.fetchAll<StoredApplicationRecord>()) {
            names.insert(record.name);
        }
        return names;
    }

    // Moves a table out of the writer's reach (or back) through a second connection, so the
    // writer's next statement on it fails as a broken store would.
    void renameTable(const std::string& from, const std::string& to) {
        SQLiteDatabase other(storePath(), SQLiteOpenMode::readWrite);
        other.exec("ALTER TABLE " + from + " RENAME TO " + to);
    }

    testing::Sandbox sandbox_;
    ManualMainExecutor executor_;
    TestClock clock_;
    PrivateApplicationPolicy privateApplications_;
    std::unique_ptr<ModelContainer> container_;
    std::unique_ptr<ApplicationPersistenceBackgroundWriter> writer_;
};

TEST_F(ApplicationPersistenceWriterTest, ABurstOfStateChangesIsWrittenOnceWithTheLatestList) {
    auto first = submit({application("One")});
    waitForSubmissions(1);
    clock_.advance(milliseconds(10));
    auto second = submit({application("Two")});
    waitForSubmissions(2);
    clock_.advance(milliseconds(10));
    auto third = submit({application("Three"), application("Four")});
    waitForSubmissions(3);

    // The quiet period counts from the latest submission.
    clock_.advance(milliseconds(74));
    EXPECT_TRUE(storedNames().empty());
    EXPECT_FALSE(isDone(first));

    clock_.advance(milliseconds(1));
    EXPECT_EQ(resultOf(first), 2);
    EXPECT_EQ(resultOf(second), 2);
    EXPECT_EQ(resultOf(third), 2);
    EXPECT_EQ(storedNames(), (std::set<std::string>{"Three", "Four"}));
    EXPECT_EQ(writer_->completedApplicationWrites(), 1u);

    // The next burst starts afresh.
    auto later = submit({application("Three")});
    waitForSubmissions(4);
    clock_.advance(applicationStateChangeDebounceDuration);
    EXPECT_EQ(resultOf(later), 2) << "a state change never marks records gone";
    EXPECT_EQ(writer_->completedApplicationWrites(), 2u);
}

TEST_F(ApplicationPersistenceWriterTest, ASavedItemReplacesItsOlderCopyInThePendingWrite) {
    auto pending = submit({application("Alpha"), application("Beta")});
    waitForSubmissions(1);

    auto renamed = application("Alpha");
    renamed.name = "Alpha Renamed";
    EXPECT_TRUE(writer_->saveApplication(renamed));
    EXPECT_FALSE(writer_->saveApplication(renamed)) << "an unchanged record is not written";
    EXPECT_EQ(storedNames(), (std::set<std::string>{"Alpha Renamed"}));

    clock_.advance(applicationStateChangeDebounceDuration);
    EXPECT_EQ(resultOf(pending), 2);
    EXPECT_EQ(storedNames(), (std::set<std::string>{"Alpha Renamed", "Beta"}));
}

TEST_F(ApplicationPersistenceWriterTest, AnImmediateWriteSupersedesThePendingOne) {
    auto pending = submit({application("Pending")});
    waitForSubmissions(1);

    // A cancelled caller writes nothing and leaves the pending write alone.
    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_THROW(writer_->upsertApplications({application("Cancelled")}, clock_.now(), false, {},
                                             ApplicationWriteIntent::immediate, {},
                                             cancelled.get_token()),
                 CancellationError);
    EXPECT_FALSE(isDone(pending));

    EXPECT_EQ(writer_->upsertApplications({application("Now"), application("Also Now")},
                                          clock_.now(), false, {},
                                          ApplicationWriteIntent::immediate, {}),
              2);
    EXPECT_EQ(resultOf(pending), 2) << "the pending caller gets the immediate write's result";
    EXPECT_EQ(storedNames(), (std::set<std::string>{"Now", "Also Now"}));
    EXPECT_EQ(writer_->completedApplicationWrites(), 1u);

    // Nothing is left to fire.
    clock_.advance(applicationStateChangeDebounceDuration);
    EXPECT_EQ(storedNames(), (std::set<std::string>{"Now", "Also Now"}));
}

TEST_F(ApplicationPersistenceWriterTest, AFailedWriteFailsEveryCallerThatJoinedIt) {
    // Make the store hold its table first, then take it away.
    EXPECT_TRUE(writer_->saveApplication(application("Seed")));
    renameTable("ZSTOREDAPPLICATIONRECORD", "ZHIDDEN");

    auto first = submit({application("One")});
    waitForSubmissions(1);
    auto second = submit({application("Two")});
    waitForSubmissions(2);
    clock_.advance(applicationStateChangeDebounceDuration);
    ASSERT_EQ(first.wait_for(hangGuard), std::future_status::ready);
    ASSERT_EQ(second.wait_for(hangGuard), std::future_status::ready);
    EXPECT_THROW(first.get(), SQLiteError);
    EXPECT_THROW(second.get(), SQLiteError);
    EXPECT_EQ(writer_->completedApplicationWrites(), 0u);

    // The failed write is gone; the next submission is written on its own.
    renameTable("ZHIDDEN", "ZSTOREDAPPLICATIONRECORD");
    auto third = submit({application("Three")});
    waitForSubmissions(3);
    clock_.advance(applicationStateChangeDebounceDuration);
    EXPECT_EQ(resultOf(third), 2);
    EXPECT_EQ(storedNames(), (std::set<std::string>{"Seed", "Three"}));
}

TEST_F(ApplicationPersistenceWriterTest, RecordingOperationsIsAllOrNothing) {
    auto item = application("Alpha");
    item.latestVersion = "2.0";
    const ApplicationOperationPersistenceRequest install{
        .application = item,
        .operation = ApplicationOperationKind::install,
        .status = ApplicationOperationStatus::succeeded,
        .createdAt = clock_.now(),
    };

    // The install's release-notes capture cannot be written: nothing of the call stays.
    EXPECT_TRUE(writer_->saveApplication(application("Seed")));
    renameTable("ZSTOREDAPPLICATIONRELEASENOTES", "ZHIDDEN");
    EXPECT_THROW(writer_->recordOperations({item}, {install}), SQLiteError);
    EXPECT_EQ(storedNames(), (std::set<std::string>{"Seed"}));
    {
        auto context = container_->makeContext();
        EXPECT_TRUE(context.fetchAll<StoredApplicationOperationRecord>().empty());
    }

    renameTable("ZHIDDEN", "ZSTOREDAPPLICATIONRELEASENOTES");
    writer_->recordOperations({item}, {install});
    EXPECT_EQ(storedNames(), (std::set<std::string>{"Seed", "Alpha"}));
    auto context = container_->makeContext();
    EXPECT_EQ(context.fetchAll<StoredApplicationOperationRecord>().size(), 1u);
    EXPECT_EQ(context.fetchAll<StoredApplicationReleaseNotes>().size(), 1u);
}

TEST_F(ApplicationPersistenceWriterTest, RecordingOperationsKeepsTheWritersCap) {
    writer_ = std::make_unique<ApplicationPersistenceBackgroundWriter>(
        *container_, privateApplications_, clock_, 1);
    const auto item = application("Alpha");
    for (int minute = 1; minute <= 3; ++minute) {
        writer_->recordOperations({}, {{
                                          .operationRecordID = "op" + std::to_string(minute),
                                          .application = item,
                                          .createdAt = clock_.now() + minutes(minute),
                                      }});
    }
    auto context = container_->makeContext();
    const auto operations = context.fetchAll<StoredApplicationOperationRecord>();
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].id, "op3");
}

TEST_F(ApplicationPersistenceWriterTest, ShutdownWritesThePendingStateAndRefusesNewWork) {
    auto pending = submit({application("Pending")});
    waitForSubmissions(1);

    writer_->shutdown();
    EXPECT_EQ(resultOf(pending), 1) << "no state change is lost at shutdown";
    EXPECT_EQ(storedNames(), (std::set<std::string>{"Pending"}));

    EXPECT_THROW(writer_->saveApplication(application("Late")), CancellationError);
    EXPECT_THROW(writer_->upsertApplications({}, clock_.now(), false, {},
                                             ApplicationWriteIntent::coalesced, {}),
                 CancellationError);
    writer_->shutdown();

    // Writers come and go without leaving anything running.
    for (int round = 0; round < 5; ++round) {
        ApplicationPersistenceBackgroundWriter writer(*container_, privateApplications_, clock_);
        EXPECT_FALSE(writer.saveApplication(application("Pending")));
    }
}

} // namespace
} // namespace veltrane
