#include "Veltrane/Persistence/ApplicationPersistence.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Persistence/PreservedHistoryImport.h"
#include "Veltrane/Persistence/StoreOpening.h"
#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Platform/SystemLog.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Platform/UserLibrary.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/ManualMainExecutor.h"

#include "tests/Persistence/StoreTestSupport.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

StoredApplicationOperationRecord operationRecord(std::string id) {
    return {
        .id = std::move(id),
        .applicationID = "/Applications/Example.app",
        .bundleIdentifier = "com.example.app",
        .applicationName = "Example",
        .operation = "Install",
        .status = "Succeeded",
        .detail = "Updated from 1.0 to 2.0",
        .artifactPath = std::nullopt,
        .createdAt = fromReferenceSeconds(750000000.5),
        .persistentID = std::nullopt,
    };
}

// A store of the current schema holding one operation record, closed (so its tables are in the
// main file, not only in a write-ahead log).
void writeStoreWithOperation(const fs::path& path, const std::string& id) {
    auto store = openPersistentStoreFile(path);
    testing::insertRecord(store.database, operationRecord(id));
}

std::vector<StoredApplicationOperationRecord> operationsIn(ModelContainer& container) {
    auto context = container.makeContext();
    return context.fetchAll<StoredApplicationOperationRecord>();
}

std::string readText(const fs::path& path) {
    return stringFromData(readFileBounded(path, 64 * 1024 * 1024));
}

class ApplicationPersistenceTest : public ::testing::Test {
protected:
    PersistenceEnvironment environment() {
        return {library_, *defaults_, "Veltrane", systemLog_, executor_};
    }
    fs::path applicationSupport() const { return library_.applicationSupport(); }
    fs::path storeFile() const { return applicationSupport() / "Veltrane" / "Veltrane.store"; }
    fs::path legacyStore() const { return applicationSupport() / "default.store"; }
    void markUsedBefore() { defaults_->set("appearanceMode", "dark"); }
    std::vector<std::string> systemLogMessages() const {
        std::vector<std::string> messages;
        for (const auto& entry : systemLog_.entries()) {
            messages.push_back(entry.message);
        }
        return messages;
    }

    Sandbox sandbox_;
    TemporaryUserLibrary library_{sandbox_ / "Library"};
    std::unique_ptr<UserDefaults> defaults_ = UserDefaults::inMemory();
    FakeSystemLog systemLog_;
    ManualMainExecutor executor_;
};

TEST(ApplicationPersistence, StoreFolderFollowsTheExactStagingIdentifier) {
    struct Case {
        std::optional<std::string> identifier;
        std::string_view folder;
    };
    const std::vector<Case> cases = {
        {"com.zantiva-technologies.Veltrane.staging", "Veltrane Staging"},
        {"com.zantiva-technologies.veltrane.staging", "Veltrane"},
        {"com.zantiva-technologies.Veltrane", "Veltrane"},
        {std::nullopt, "Veltrane"},
    };
    for (const auto& c : cases) {
        PropertyListValue::Dictionary info;
        if (c.identifier) {
            info["CFBundleIdentifier"] = *c.identifier;
        }
        EXPECT_EQ(persistenceStoreFolderName(FakeMainBundle(info)), c.folder)
            << c.identifier.value_or("<none>");
    }
}

TEST(ApplicationPersistence, LegacyImportNeedsAnyOfTheThreePreferences) {
    for (const std::string_view key :
         {"didCompleteInitialSetup", "appearanceMode", "scheduledScanMode"}) {
        auto defaults = UserDefaults::inMemory();
        EXPECT_FALSE(shouldImportLegacyDefaultStore(*defaults));
        defaults->set(key, false); // any type counts, even a false Boolean
        EXPECT_TRUE(shouldImportLegacyDefaultStore(*defaults)) << key;
    }
}

TEST_F(ApplicationPersistenceTest, LaunchOpensTheStoreInTheProductFolder) {
    auto result = launchPersistence(false, std::nullopt, environment());
    ASSERT_TRUE(result.modelContainer);
    EXPECT_FALSE(result.issue);
    EXPECT_FALSE(result.modelContainer->isInMemory());
    EXPECT_TRUE(fs::is_regular_file(storeFile()));
    EXPECT_TRUE(systemLogMessages().empty());
}

TEST_F(ApplicationPersistenceTest, InMemoryLaunchTouchesNoFile) {
    const fs::path recovered = applicationSupport() / "Veltrane" / "Recovered Stores" / "a";
    fs::create_directories(recovered);
    writeStoreWithOperation(recovered / "Veltrane.store", "OP-1");

    auto result = launchPersistence(true, std::nullopt, environment());
    ASSERT_TRUE(result.modelContainer);
    EXPECT_TRUE(result.modelContainer->isInMemory());
    EXPECT_FALSE(result.issue);
    EXPECT_FALSE(fs::exists(storeFile()));
    EXPECT_TRUE(operationsIn(*result.modelContainer).empty()); // no history restore
    EXPECT_TRUE(systemLogMessages().empty());
}

TEST_F(ApplicationPersistenceTest, UnopenableStoreFallsBackToMemoryAndStaysUntouched) {
    fs::create_directories(storeFile().parent_path());
    const std::string garbage(8192, 'x');
    writeFileAtomically(storeFile(), garbage);

    auto result = launchPersistence(false, std::nullopt, environment());
    ASSERT_TRUE(result.modelContainer);
    EXPECT_TRUE(result.modelContainer->isInMemory());
    ASSERT_TRUE(result.issue);
    EXPECT_EQ(result.issue->storeURL, storeFile());
    EXPECT_FALSE(result.issue->technicalDetails.empty());
    EXPECT_EQ(readText(storeFile()), garbage);
    EXPECT_FALSE(fs::exists(storeFile().string() + "-wal"));

    const auto messages = systemLogMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Veltrane persistence store open failed without modifying the store: " +
                               result.issue->technicalDetails);
    // The fallback store works and is empty.
    auto context = result.modelContainer->makeContext();
    auto record = operationRecord("OP-1");
    context.insert(record);
    context.save();
}

TEST_F(ApplicationPersistenceTest, GivenStoreURLIsTheIssueURL) {
    const fs::path folder = sandbox_.makeDirectory("elsewhere");
    writeFileAtomically(folder / "Other.store", std::string(4096, 'y'));
    auto result = launchPersistence(false, folder / "Other.store", environment());
    ASSERT_TRUE(result.issue);
    EXPECT_EQ(result.issue->storeURL, folder / "Other.store");
    EXPECT_TRUE(result.modelContainer->isInMemory());
}

TEST_F(ApplicationPersistenceTest, UsedBeforeImportsTheLegacyStore) {
    writeStoreWithOperation(legacyStore(), "LEGACY-1");
    const std::string legacyBytes = readText(legacyStore());
    markUsedBefore();

    auto result = launchPersistence(false, std::nullopt, environment());
    ASSERT_FALSE(result.issue) << result.issue->technicalDetails;
    const auto operations = operationsIn(*result.modelContainer);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].id, "LEGACY-1");
    EXPECT_EQ(readText(legacyStore()), legacyBytes);
    for (const auto& entry : fs::directory_iterator(storeFile().parent_path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".Veltrane-store-migration-"))
            << entry.path();
    }
}

TEST_F(ApplicationPersistenceTest, FreshUserNeverImportsTheLegacyStore) {
    writeStoreWithOperation(legacyStore(), "LEGACY-1");
    auto result = launchPersistence(false, std::nullopt, environment());
    ASSERT_FALSE(result.issue);
    EXPECT_TRUE(operationsIn(*result.modelContainer).empty());
}

TEST_F(ApplicationPersistenceTest, ExistingStoreBlocksTheImport) {
    writeStoreWithOperation(legacyStore(), "LEGACY-1");
    fs::create_directories(storeFile().parent_path());
    writeStoreWithOperation(storeFile(), "CURRENT-1");
    markUsedBefore();

    auto result = launchPersistence(false, std::nullopt, environment());
    ASSERT_FALSE(result.issue);
    const auto operations = operationsIn(*result.modelContainer);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].id, "CURRENT-1");
}

TEST_F(ApplicationPersistenceTest, LoneJournalMakesTheImportFailAndLaunchFallBack) {
    for (const std::string_view suffix : {"-wal", "-shm"}) {
        Sandbox sandbox;
        TemporaryUserLibrary library(sandbox / "Library");
        auto defaults = UserDefaults::inMemory();
        defaults->set("didCompleteInitialSetup", true);
        FakeSystemLog systemLog;
        const PersistenceEnvironment environment{library, *defaults, "Veltrane", systemLog,
                                                 executor_};
        const fs::path store = library.applicationSupport() / "Veltrane" / "Veltrane.store";
        writeStoreWithOperation(library.applicationSupport() / "default.store", "LEGACY-1");
        fs::create_directories(store.parent_path());
        writeFileAtomically(store.string() + std::string(suffix), "journal");

        auto result = launchPersistence(false, std::nullopt, environment);
        EXPECT_TRUE(result.modelContainer->isInMemory()) << suffix;
        ASSERT_TRUE(result.issue) << suffix;
        EXPECT_EQ(result.issue->technicalDetails,
                  LegacyStoreMigrationError::destinationExistsMessage);
        // Working out the location once more runs into the same journal.
        EXPECT_EQ(result.issue->storeURL, std::nullopt);
        EXPECT_FALSE(fs::exists(store)) << suffix;
        EXPECT_EQ(readText(store.string() + std::string(suffix)), "journal");
    }
}

TEST_F(ApplicationPersistenceTest, LegacyCandidatesThatAreNotStoresAreLeftAlone) {
    const fs::path realStore = sandbox_ / "real.store";
    writeStoreWithOperation(realStore, "LEGACY-1");
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"symbolic link", [&](const fs::path& p) { fs::create_symlink(realStore, p); }},
        {"folder", [](const fs::path& p) { fs::create_directories(p); }},
        {"empty file", [](const fs::path& p) { writeFileAtomically(p, std::string()); }},
        {"only the application table",
         [](const fs::path& p) { writeFileAtomically(p, "SQLite ZSTOREDAPPLICATIONRECORD"); }},
        {"only the operation table",
         [](const fs::path& p) {
             writeFileAtomically(p, "SQLite ZSTOREDAPPLICATIONOPERATIONRECORD");
         }},
    };
    for (const auto& c : cases) {
        Sandbox sandbox;
        const fs::path candidate = sandbox / "default.store";
        c.make(candidate);
        EXPECT_FALSE(isLegacyDefaultStore(candidate)) << c.name;
    }
    EXPECT_FALSE(isLegacyDefaultStore(sandbox_ / "missing.store"));
    EXPECT_TRUE(isLegacyDefaultStore(realStore));

    // Through launch: the symbolic link is not followed and the store opens empty.
    fs::create_symlink(realStore, legacyStore());
    markUsedBefore();
    auto result = launchPersistence(false, std::nullopt, environment());
    ASSERT_FALSE(result.issue);
    EXPECT_TRUE(operationsIn(*result.modelContainer).empty());
    EXPECT_TRUE(fs::is_symlink(legacyStore()));
}

TEST_F(ApplicationPersistenceTest, CopiedStoreIsASingleFileInDeleteJournalMode) {
    writeStoreWithOperation(legacyStore(), "LEGACY-1");
    const fs::path destination = sandbox_.makeDirectory("dest") / "Veltrane.store";
    LegacyStoreMigration::copyStore(legacyStore(), destination);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(destination.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Veltrane.store"});
    EXPECT_EQ(fs::status(destination).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    SQLiteDatabase copy(destination, SQLiteOpenMode::readOnly);
    EXPECT_EQ(copy.journalMode(), "delete");
    EXPECT_EQ(testing::fetchAll<StoredApplicationOperationRecord>(copy).size(), 1u);
}

TEST_F(ApplicationPersistenceTest, CopyRefusesAnExistingDestinationWithoutTouchingIt) {
    writeStoreWithOperation(legacyStore(), "LEGACY-1");
    const fs::path destination = sandbox_.makeDirectory("dest") / "Veltrane.store";
    writeFileAtomically(destination, "mine");
    try {
        LegacyStoreMigration::copyStore(legacyStore(), destination);
        FAIL() << "expected an error";
    } catch (const LegacyStoreMigrationError& error) {
        EXPECT_STREQ(error.what(), LegacyStoreMigrationError::destinationExistsMessage.data());
        EXPECT_EQ(LegacyStoreMigrationError::domain, "Veltrane.LegacyStoreMigration");
    }
    EXPECT_EQ(readText(destination), "mine");
}

TEST_F(ApplicationPersistenceTest, LockedSourceGivesUpAndLeavesNothingBehind) {
    const fs::path source = sandbox_ / "locked.store";
    {
        SQLiteDatabase database(source, SQLiteOpenMode::readWriteCreate);
        database.exec("CREATE TABLE ZSTOREDAPPLICATIONRECORD (Z_PK INTEGER PRIMARY KEY, ZID TEXT)");
        database.exec("INSERT INTO ZSTOREDAPPLICATIONRECORD (ZID) VALUES ('a')");
    }
    const std::string sourceBytes = readText(source);
    SQLiteDatabase holder(source, SQLiteOpenMode::readWrite);
    holder.exec("BEGIN EXCLUSIVE");
    holder.exec("INSERT INTO ZSTOREDAPPLICATIONRECORD (ZID) VALUES ('b')");

    const fs::path destination = sandbox_.makeDirectory("dest") / "Veltrane.store";
    const LegacyStoreSnapshotTiming quick{
        std::chrono::milliseconds(1), std::chrono::milliseconds(0), std::chrono::milliseconds(1)};
    try {
        LegacyStoreMigration::copyStore(source, destination, quick);
        FAIL() << "expected an error";
    } catch (const LegacyStoreMigrationError& error) {
        EXPECT_STREQ(error.what(), LegacyStoreMigrationError::snapshotIncompleteMessage.data());
    }
    EXPECT_TRUE(fs::is_empty(destination.parent_path()));
    holder.exec("ROLLBACK");
    EXPECT_EQ(readText(source), sourceBytes);
}

TEST_F(ApplicationPersistenceTest, MissingSourceCannotBeRead) {
    const fs::path destination = sandbox_.makeDirectory("dest") / "Veltrane.store";
    try {
        LegacyStoreMigration::snapshotStore(sandbox_ / "missing.store", destination);
        FAIL() << "expected an error";
    } catch (const LegacyStoreMigrationError& error) {
        EXPECT_STREQ(error.what(), LegacyStoreMigrationError::sourceUnreadableMessage.data());
    }
}

TEST_F(ApplicationPersistenceTest, PreservedHistoryIsRestoredAndCountedInTheSystemLog) {
    const fs::path recovered = applicationSupport() / "Veltrane" / "Recovered Stores";
    fs::create_directories(recovered / "2024");
    writeStoreWithOperation(recovered / "2024" / "Veltrane.store", "OLD-1");

    auto result = launchPersistence(false, std::nullopt, environment());
    ASSERT_FALSE(result.issue);
    EXPECT_EQ(operationsIn(*result.modelContainer).size(), 1u);
    EXPECT_EQ(systemLogMessages(),
              std::vector<std::string>{"Veltrane restored preserved history from 1 store(s): 1 "
                                       "operations, 0 statistics records, and 0 recent-update "
                                       "dates."});

    // The next launch finds nothing new and logs nothing more.
    result.modelContainer.reset();
    auto again = launchPersistence(false, std::nullopt, environment());
    EXPECT_EQ(systemLogMessages().size(), 1u);
}

TEST_F(ApplicationPersistenceTest, FailedHistoryRestoreIsLoggedAndTheStoreStillOpens) {
    const fs::path storeFolder = applicationSupport() / "Veltrane";
    fs::create_directories(storeFolder);
    // A "Recovered Stores" that is a symbolic link is refused as a whole.
    fs::create_symlink(sandbox_.makeDirectory("target"), storeFolder / "Recovered Stores");

    auto result = launchPersistence(false, std::nullopt, environment());
    ASSERT_FALSE(result.issue);
    EXPECT_FALSE(result.modelContainer->isInMemory());
    const auto messages = systemLogMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("Veltrane could not restore preserved history: Refusing"))
        << messages[0];
}

} // namespace
} // namespace veltrane
