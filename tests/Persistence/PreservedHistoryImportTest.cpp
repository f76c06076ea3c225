#include "Veltrane/Persistence/PreservedHistoryImport.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Persistence/SQLite.h"
#include "Veltrane/Persistence/StoreOpening.h"
#include "Veltrane/Platform/SystemLog.h"
#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Support/PropertyList.h"

#include "tests/Persistence/StoreTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;
using Kind = RecoveredPersistenceHistoryError::Kind;

const Date baseDate = fromReferenceSeconds(760000000.25);

StoredApplicationOperationRecord operation(std::string id, std::string detail = "Updated") {
    return {
        .id = std::move(id),
        .applicationID = "/Applications/Example.app",
        .bundleIdentifier = "com.example.app",
        .applicationName = "Example",
        .operation = "Install",
        .status = "Succeeded",
        .detail = std::move(detail),
        .artifactPath = "/tmp/Example.zip",
        .createdAt = baseDate,
        .persistentID = std::nullopt,
    };
}

StoredApplicationUpdateStatisticsRecord statistics(std::string id) {
    return {
        .id = std::move(id),
        .applicationID = "/Applications/Example.app",
        .bundleIdentifier = "com.example.app",
        .applicationName = "Example",
        .operation = "Install",
        .status = "Succeeded",
        .completionKind = "verifiedInstall",
        .fromVersion = "1.0",
        .toVersion = "2.0",
        .source = "Direct",
        .updateChannel = "Sparkle",
        .downloadedBytes = 4096,
        .createdAt = baseDate,
        .persistentID = std::nullopt,
    };
}

StoredApplicationRecord application(std::optional<Date> installedUpdateAt) {
    auto record = makeStoredApplicationRecord(testing::makeTestItem(), baseDate);
    record.installedUpdateAt = installedUpdateAt;
    return record;
}

// What one preserved store holds, written with the current schema.
struct PreservedStore {
    std::vector<StoredApplicationOperationRecord> operations{};
    std::vector<StoredApplicationUpdateStatisticsRecord> statistics{};
    std::vector<StoredApplicationRecord> applications{};
};

class PreservedHistoryImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(storeURL_.parent_path());
        container_ = ModelContainer::openFile(storeURL_, executor_);
    }

    fs::path recoveredFolder() const { return storeURL_.parent_path() / "Recovered Stores"; }
    fs::path receiptURL() const {
        return storeURL_.parent_path() / "recovered-history-import-v1.plist";
    }
    fs::path storePath(const std::string& name) const {
        return recoveredFolder() / name / "Veltrane.store";
    }

    fs::path addStore(const std::string& name, const PreservedStore& contents) {
        fs::create_directories(recoveredFolder() / name);
        auto store = openPersistentStoreFile(storePath(name));
        for (const auto& record : contents.operations) {
            testing::insertRecord(store.database, record);
        }
        for (const auto& record : contents.statistics) {
            testing::insertRecord(store.database, record);
        }
        for (const auto& record : contents.applications) {
            testing::insertRecord(store.database, record);
        }
        return storePath(name);
    }

    // A store of a shape of the test's choosing.
    fs::path addRawStore(const std::string& name, const std::string& sql) {
        fs::create_directories(recoveredFolder() / name);
        SQLiteDatabase database(storePath(name), SQLiteOpenMode::readWriteCreate);
        database.exec(sql);
        return storePath(name);
    }

    RecoveredPersistenceHistoryImportResult runImport() {
        return importRecoveredPersistenceHistory(*container_, storeURL_, temporary_, systemLog_);
    }

    template <class Record>
    std::vector<Record> stored() {
        auto context = container_->makeContext();
        return context.fetchAll<Record>();
    }

    std::vector<std::string> logMessages() const {
        std::vector<std::string> messages;
        for (const auto& entry : systemLog_.entries()) {
            messages.push_back(entry.message);
        }
        return messages;
    }

    Sandbox sandbox_;
    fs::path storeURL_ = sandbox_ / "Support" / "Veltrane" / "Veltrane.store";
    fs::path temporary_ = sandbox_.makeDirectory("tmp");
    ManualMainExecutor executor_;
    std::unique_ptr<ModelContainer> container_;
    FakeSystemLog systemLog_;
};

TEST_F(PreservedHistoryImportTest, NoFolderReadsAndWritesNothing) {
    EXPECT_EQ(runImport(), RecoveredPersistenceHistoryImportResult{});
    EXPECT_FALSE(fs::exists(receiptURL()));
}

TEST_F(PreservedHistoryImportTest, ImportsOnceWithFirstStoreWinningAndLatestDateWinning) {
    const Date earlier = baseDate - std::chrono::hours(48);
    const Date later = baseDate + std::chrono::hours(48);
    addStore("2024-01",
             {.operations = {operation("SHARED", "from the older folder"), operation("ONLY-OLD")},
              .statistics = {statistics("SHARED")},
              .applications = {application(later)}});
    addStore("2025-06", {.operations = {operation("SHARED", "from the newer folder")},
                         .statistics = {},
                         .applications = {application(earlier)}});
    {
        auto context = container_->makeContext();
        auto current = application(baseDate);
        context.insert(current);
        context.save();
    }

    const auto result = runImport();
    EXPECT_EQ(result, (RecoveredPersistenceHistoryImportResult{2, 2, 2, 1, 1}));
    const auto operations = stored<StoredApplicationOperationRecord>();
    ASSERT_EQ(operations.size(), 2u);
    for (const auto& record : operations) {
        if (record.id == "SHARED") {
            EXPECT_EQ(record.detail, "from the newer folder"); // greatest name is read first
        }
    }
    EXPECT_EQ(stored<StoredApplicationUpdateStatisticsRecord>().at(0), statistics("SHARED"));
    EXPECT_EQ(stored<StoredApplicationRecord>().at(0).installedUpdateAt, later);

    const auto receipt = RecoveredPersistenceHistoryReceipt::load(receiptURL());
    EXPECT_EQ(receipt.processedStoreIDs, (std::set<std::string>{"2024-01", "2025-06"}));
    const std::string receiptBytes = stringFromData(readFileBounded(receiptURL(), 1 << 20));

    // Every store is in the receipt: nothing is opened, counted or rewritten.
    EXPECT_EQ(runImport(), (RecoveredPersistenceHistoryImportResult{2, 0, 0, 0, 0}));
    EXPECT_EQ(stringFromData(readFileBounded(receiptURL(), 1 << 20)), receiptBytes);
    EXPECT_TRUE(logMessages().empty());
}

TEST_F(PreservedHistoryImportTest, LaterCurrentDateIsKept) {
    addStore("a", {.operations = {operation("OP")}, .applications = {application(baseDate)}});
    {
        auto context = container_->makeContext();
        auto current = application(baseDate + std::chrono::seconds(1));
        context.insert(current);
        context.save();
    }
    EXPECT_EQ(runImport().restoredUpdateDateCount, 0);
    EXPECT_EQ(stored<StoredApplicationRecord>().at(0).installedUpdateAt,
              baseDate + std::chrono::seconds(1));
}

TEST_F(PreservedHistoryImportTest, UnusableReceiptMeansReadingAgainWithoutDuplicates) {
    addStore("a", {.operations = {operation("OP")}, .statistics = {statistics("OP")}});
    ASSERT_EQ(runImport().importedStoreCount, 1);
    for (const auto& receipt :
         {PropertyListValue::serialize(
              PropertyListValue::Dictionary{{"version", 2},
                                            {"processedStoreIDs", PropertyListValue::Array{"a"}}},
              PropertyListFormat::binary),
          dataFromString("not a property list")}) {
        writeFileAtomically(receiptURL(), receipt);
        EXPECT_EQ(runImport(), (RecoveredPersistenceHistoryImportResult{1, 1, 0, 0, 0}));
        EXPECT_EQ(stored<StoredApplicationOperationRecord>().size(), 1u);
        EXPECT_EQ(RecoveredPersistenceHistoryReceipt::load(receiptURL()).version, 1);
    }
}

TEST_F(PreservedHistoryImportTest, ShapesAndBadRowsFailPerStore) {
    // Only the operation table: its operations import.
    addRawStore("c-operations-only",
                "CREATE TABLE ZSTOREDAPPLICATIONOPERATIONRECORD (Z_PK INTEGER PRIMARY KEY, ZID, "
                "ZAPPLICATIONID, ZBUNDLEIDENTIFIER, ZAPPLICATIONNAME, ZOPERATION, ZSTATUS, "
                "ZDETAIL, ZARTIFACTPATH, ZCREATEDAT);"
                "INSERT INTO ZSTOREDAPPLICATIONOPERATIONRECORD VALUES (1, 'GOOD', 'app', 'b', "
                "'n', 'Scan', 'Succeeded', NULL, NULL, 700000000.0);");
    // No operation table: an unknown shape.
    const fs::path noOperations =
        addRawStore("b-no-operations",
                    "CREATE TABLE ZSTOREDAPPLICATIONRECORD (Z_PK INTEGER PRIMARY KEY, ZID);");
    // A row without its creation date stops its whole store.
    const fs::path nullDate = addRawStore(
        "a-null-date",
        "CREATE TABLE ZSTOREDAPPLICATIONOPERATIONRECORD (Z_PK INTEGER PRIMARY KEY, ZID, "
        "ZAPPLICATIONID, ZBUNDLEIDENTIFIER, ZAPPLICATIONNAME, ZOPERATION, ZSTATUS, "
        "ZDETAIL, ZARTIFACTPATH, ZCREATEDAT);"
        "INSERT INTO ZSTOREDAPPLICATIONOPERATIONRECORD VALUES (1, 'FINE', 'app', 'b', 'n', "
        "'Scan', 'Succeeded', NULL, NULL, 1.0);"
        "INSERT INTO ZSTOREDAPPLICATIONOPERATIONRECORD VALUES (2, 'BAD', 'app', 'b', 'n', "
        "'Scan', 'Succeeded', NULL, NULL, NULL);");

    EXPECT_EQ(runImport(), (RecoveredPersistenceHistoryImportResult{3, 1, 1, 0, 0}));
    const auto operations = stored<StoredApplicationOperationRecord>();
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].id, "GOOD");
    EXPECT_EQ(operations[0].createdAt, fromReferenceSeconds(700000000.0));

    EXPECT_EQ(logMessages(),
              (std::vector<std::string>{
                  "Veltrane could not read preserved history at " + noOperations.string() +
                      ": The recovered store at " + noOperations.string() +
                      " is missing ZSTOREDAPPLICATIONOPERATIONRECORD.",
                  "Veltrane could not read preserved history at " + nullDate.string() +
                      ": Could not read recovered history from " + nullDate.string() +
                      ": An operation record is missing required values.",
              }));
    // The failed stores stay unprocessed and are tried again.
    EXPECT_EQ(RecoveredPersistenceHistoryReceipt::load(receiptURL()).processedStoreIDs,
              std::set<std::string>{"c-operations-only"});
    EXPECT_EQ(runImport(), (RecoveredPersistenceHistoryImportResult{3, 0, 0, 0, 0}));
    EXPECT_EQ(logMessages().size(), 4u);
    EXPECT_TRUE(fs::is_empty(temporary_));
}

TEST_F(PreservedHistoryImportTest, NonFiniteDateFailsTheRow) {
    const fs::path store = addRawStore(
        "a", "CREATE TABLE ZSTOREDAPPLICATIONOPERATIONRECORD (Z_PK INTEGER PRIMARY KEY, ZID, "
             "ZAPPLICATIONID, ZBUNDLEIDENTIFIER, ZAPPLICATIONNAME, ZOPERATION, ZSTATUS, "
             "ZDETAIL, ZARTIFACTPATH, ZCREATEDAT);"
             "INSERT INTO ZSTOREDAPPLICATIONOPERATIONRECORD VALUES (1, 'X', 'app', 'b', 'n', "
             "'Scan', 'Succeeded', NULL, NULL, 9e999);");
    auto reader = RecoveredPersistenceHistoryReader::open(store, temporary_);
    try {
        (void)reader->readOperationRecords();
        FAIL() << "expected an error";
    } catch (const RecoveredPersistenceHistoryError& error) {
        EXPECT_EQ(error, RecoveredPersistenceHistoryError(
                             Kind::couldNotReadRow, store,
                             "An operation record is missing required values."));
    }
}

TEST_F(PreservedHistoryImportTest, SymbolicLinksAreRefusedOrNotDiscovered) {
    const fs::path real = addStore("real", {.operations = {operation("REAL")}});
    // A subfolder that is a symbolic link is not a preserved store at all.
    fs::create_directory_symlink(real.parent_path(), recoveredFolder() / "z-linked-folder");
    // A store file that is a symbolic link is refused.
    fs::create_directories(recoveredFolder() / "y-linked-file");
    fs::create_symlink(real, storePath("y-linked-file"));
    // A "-wal" companion that is a symbolic link is refused.
    const fs::path walLinked = addStore("x-linked-wal", {.operations = {operation("WAL")}});
    fs::create_symlink(sandbox_.writeFile("elsewhere", "x"), walLinked.string() + "-wal");

    const auto discovered = discoverRecoveredStores(recoveredFolder());
    EXPECT_EQ(discovered, (std::vector<fs::path>{storePath("y-linked-file"), walLinked, real}));

    EXPECT_EQ(runImport(), (RecoveredPersistenceHistoryImportResult{3, 1, 1, 0, 0}));
    const auto messages = logMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("Refusing to read an unsafe recovered store at " +
                               storePath("y-linked-file").string() + "."),
              std::string::npos);
    EXPECT_NE(messages[1].find("Refusing to read an unsafe recovered store at " +
                               walLinked.string() + "-wal."),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(temporary_));

    // A "Recovered Stores" that is itself a link is refused as a whole.
    Sandbox other;
    fs::create_directory_symlink(recoveredFolder(), other / "Recovered Stores");
    EXPECT_THROW((void)discoverRecoveredStores(other / "Recovered Stores"),
                 RecoveredPersistenceHistoryError);
}

TEST_F(PreservedHistoryImportTest, DamagedCopyFailsItsIntegrityCheck) {
    const fs::path store = addRawStore("a", "CREATE TABLE ZSTOREDAPPLICATIONOPERATIONRECORD (Z_PK "
                                            "INTEGER PRIMARY KEY, ZID TEXT);");
    {
        SQLiteDatabase database(store, SQLiteOpenMode::readWrite);
        auto transaction = database.beginTransaction(SQLiteTransactionKind::immediate);
        auto insert =
            database.prepare("INSERT INTO ZSTOREDAPPLICATIONOPERATIONRECORD (ZID) VALUES (?1)");
        for (int i = 0; i < 2000; ++i) {
            insert.reset();
            insert.bindText(1, std::string(100, static_cast<char>('a' + i % 26)));
            insert.run();
        }
        transaction.commit();
    }
    // Overwrite the start of a leaf page of the table's b-tree.
    Data bytes = readFileBounded(store, 64 * 1024 * 1024);
    const std::size_t pageSize = 4096;
    ASSERT_GT(bytes.size(), 6 * pageSize);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(5 * pageSize), 64, 0xFF);
    writeFileAtomically(store, bytes);

    try {
        (void)RecoveredPersistenceHistoryReader::open(store, temporary_);
        FAIL() << "expected an error";
    } catch (const RecoveredPersistenceHistoryError& error) {
        EXPECT_EQ(error.kind(), Kind::integrityCheckFailed);
        EXPECT_EQ(error.storeURL(), store);
        EXPECT_FALSE(error.text().empty());
        EXPECT_NE(error.text(), "ok");
    }
    EXPECT_TRUE(fs::is_empty(temporary_));
}

TEST_F(PreservedHistoryImportTest, NotADatabaseCannotBeRead) {
    fs::create_directories(recoveredFolder() / "a");
    writeFileAtomically(storePath("a"), std::string(4096, 'z'));
    try {
        (void)RecoveredPersistenceHistoryReader::open(storePath("a"), temporary_);
        FAIL() << "expected an error";
    } catch (const RecoveredPersistenceHistoryError& error) {
        EXPECT_EQ(error.kind(), Kind::couldNotPrepareQuery);
        EXPECT_EQ(error.storeURL(), storePath("a"));
    }
    EXPECT_TRUE(fs::is_empty(temporary_));
}

TEST_F(PreservedHistoryImportTest, ReaderOnlyAsksAboutItsOwnTablesAndClosesClean) {
    const fs::path store = addStore("a", {.operations = {operation("OP")}});
    auto reader = RecoveredPersistenceHistoryReader::open(store, temporary_);
    EXPECT_TRUE(fs::exists(reader->snapshotDirectoryURL() / "Veltrane.store"));
    EXPECT_EQ(fs::status(reader->snapshotDirectoryURL()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_TRUE(reader->tableExists("ZSTOREDAPPLICATIONRECORD"));
    EXPECT_FALSE(reader->tableExists("Z_VELTRANE_SCHEMA"));
    EXPECT_FALSE(reader->tableExists("sqlite_master"));
    reader->close();
    EXPECT_THROW((void)reader->readOperationRecords(), RecoveredPersistenceHistoryError);
    EXPECT_TRUE(fs::is_empty(temporary_));
}

TEST_F(PreservedHistoryImportTest, ReadOnlyStoreYieldsNothingToChangeButIsRecorded) {
    addStore("a", {.operations = {operation("OP")}});
    {
        auto context = container_->makeContext();
        auto existing = operation("OP");
        context.insert(existing);
        context.save();
    }
    int saves = 0;
    (void)container_->didSave().connect([&](const auto&) { ++saves; });
    executor_.runPending();
    saves = 0;
    EXPECT_EQ(runImport(), (RecoveredPersistenceHistoryImportResult{1, 1, 0, 0, 0}));
    executor_.runPending();
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(RecoveredPersistenceHistoryReceipt::load(receiptURL()).processedStoreIDs,
              std::set<std::string>{"a"});
}

TEST_F(PreservedHistoryImportTest, ImportedDetailIsRedacted) {
    const std::string secret = "Download failed: Authorization: Bearer abc.DEF-123";
    addStore("a", {.operations = {operation("OP", secret)}});
    ASSERT_EQ(runImport().importedOperationCount, 1);
    const auto stored = this->stored<StoredApplicationOperationRecord>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].detail, redactSensitiveText(secret));
    EXPECT_EQ(stored[0].detail->find("abc.DEF-123"), std::string::npos);
}

} // namespace
} // namespace veltrane
