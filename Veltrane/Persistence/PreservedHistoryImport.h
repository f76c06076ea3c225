#pragma once

// History from preserved older stores. Copies of earlier stores may be kept in "Recovered Stores"
// next to the current store file, one per subfolder. After the current store has opened, their
// operation records, update statistics and recent-update dates are read (read-only, each from a
// private copy) and added to the current store where it lacks them. A receipt next to the store
// file remembers which preserved stores were read, so each is read once; a preserved store is never
// changed, moved or deleted.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/ApplicationOperationRecordSnapshot.h"
#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Error.h"

struct sqlite3;

namespace veltrane {

class ModelContainer;
class SystemLog;

// The folder of preserved stores and the receipt, both beside the current store file.
inline constexpr std::string_view recoveredStoresFolderName = "Recovered Stores";
inline constexpr std::string_view recoveredHistoryReceiptFileName =
    "recovered-history-import-v1.plist";
// The store file inside each preserved store's subfolder.
inline constexpr std::string_view recoveredStoreFileName = "Veltrane.store";
// The private folder of a reader's copy, in the temporary folder: this prefix and a fresh UUID.
inline constexpr std::string_view recoveredHistorySnapshotFolderPrefix =
    "Veltrane-recovered-history-";

// The tables read from a preserved store.
inline constexpr std::string_view recoveredApplicationTableName = "ZSTOREDAPPLICATIONRECORD";
inline constexpr std::string_view recoveredOperationTableName = "ZSTOREDAPPLICATIONOPERATIONRECORD";
inline constexpr std::string_view recoveredStatisticsTableName =
    "ZSTOREDAPPLICATIONUPDATESTATISTICSRECORD";

// Why a preserved store could not be read. Every case names the preserved store (for
// `unsafeStoreURL` the refused path), never the private copy.
class RecoveredPersistenceHistoryError : public Error {
public:
    enum class Kind {
        unsafeStoreURL,
        couldNotOpenStore,
        integrityCheckFailed,
        missingRequiredTable,
        couldNotPrepareQuery,
        couldNotReadRow,
    };

    // `text` is the message (for `missingRequiredTable` the table name); empty for
    // `unsafeStoreURL`.
    RecoveredPersistenceHistoryError(Kind kind, std::filesystem::path storeURL,
                                     std::string text = {});

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::filesystem::path& storeURL() const { return storeURL_; }
    [[nodiscard]] const std::string& text() const { return text_; }

    bool operator==(const RecoveredPersistenceHistoryError& other) const {
        return kind_ == other.kind_ && storeURL_ == other.storeURL_ && text_ == other.text_;
    }

private:
    Kind kind_;
    std::filesystem::path storeURL_;
    std::string text_;
};

// When the last update of one application of a preserved store was installed.
struct RecoveredApplicationUpdateDate {
    std::string applicationID;
    Date installedUpdateAt;

    bool operator==(const RecoveredApplicationUpdateDate&) const = default;
};

// Which preserved stores (by subfolder name) have been imported. Stored as a binary property list
// with the keys "version" and "processedStoreIDs".
struct RecoveredPersistenceHistoryReceipt {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::set<std::string> processedStoreIDs{};

    bool operator==(const RecoveredPersistenceHistoryReceipt&) const = default;

    // The receipt at `url`; the default receipt (version 1, nothing processed) when the file is
    // missing or unreadable, is no property list with both keys, or has another version.
    [[nodiscard]] static RecoveredPersistenceHistoryReceipt load(const std::filesystem::path& url);
};

// Writes the receipt as a binary property list, atomically. Throws on failure.
void writeRecoveredHistoryReceipt(const RecoveredPersistenceHistoryReceipt& receipt,
                                  const std::filesystem::path& url);

struct RecoveredPersistenceHistoryImportResult {
    // Preserved stores found, imported before or not.
    std::int64_t discoveredStoreCount = 0;
    // Stores read successfully in this run.
    std::int64_t importedStoreCount = 0;
    std::int64_t importedOperationCount = 0;
    std::int64_t importedStatisticsCount = 0;
    // Application records whose `installedUpdateAt` was set.
    std::int64_t restoredUpdateDateCount = 0;

    bool operator==(const RecoveredPersistenceHistoryImportResult&) const = default;
};

// The store files of the preserved stores in `folder`: each direct subfolder that is a real folder
// (not a symbolic link, not hidden) holding a "Veltrane.store", sorted by subfolder name, greatest
// first. Throws RecoveredPersistenceHistoryError (unsafeStoreURL) when `folder` is not a real
// folder, and std::filesystem::filesystem_error when it cannot be listed.
[[nodiscard]] std::vector<std::filesystem::path>
discoverRecoveredStores(const std::filesystem::path& folder);

// Copies the store file and then its "-wal" and "-shm" companions (those that exist) to
// `destination` (plus the same suffixes). Each must be a regular file, not a symbolic link, else
// RecoveredPersistenceHistoryError (unsafeStoreURL) names it; copy failures throw FileIOError.
// Existing destination files are never overwritten.
void copyStoreSnapshot(const std::filesystem::path& source,
                       const std::filesystem::path& destination);

// One read-only connection to a private copy of one preserved store. Releasing it closes the
// connection and deletes the copy. Used from one thread.
class RecoveredPersistenceHistoryReader {
public:
    // Copies the store into a new private folder inside `temporaryFolder`, opens the copy,
    // makes the connection query-only with untrusted schema, and checks the copy's integrity.
    // Throws RecoveredPersistenceHistoryError (or the error of creating the folder or copying);
    // nothing is left in `temporaryFolder` then.
    [[nodiscard]] static std::unique_ptr<RecoveredPersistenceHistoryReader>
    open(const std::filesystem::path& storeURL, const std::filesystem::path& temporaryFolder);

    RecoveredPersistenceHistoryReader(const RecoveredPersistenceHistoryReader&) = delete;
    RecoveredPersistenceHistoryReader& operator=(const RecoveredPersistenceHistoryReader&) = delete;
    ~RecoveredPersistenceHistoryReader();

    [[nodiscard]] const std::filesystem::path& storeURL() const { return storeURL_; }
    [[nodiscard]] const std::filesystem::path& snapshotDirectoryURL() const {
        return snapshotDirectoryURL_;
    }

    // Whether the copy has the table; only the three tables above are ever asked about, any other
    // name answers false without a query.
    [[nodiscard]] bool tableExists(std::string_view tableName);
    // Every operation record. The caller checks first that the table exists.
    [[nodiscard]] std::vector<ApplicationOperationRecordSnapshot> readOperationRecords();
    // Every statistics record; empty when the store has no statistics table.
    [[nodiscard]] std::vector<ApplicationUpdateStatisticsRecordSnapshot> readStatisticsRecords();
    // The recorded update date of every application that has one; empty without the table.
    [[nodiscard]] std::vector<RecoveredApplicationUpdateDate> readApplicationUpdateDates();

    // Closes the connection and deletes the private folder; idempotent.
    void close();

private:
    struct DatabaseCloser {
        void operator()(sqlite3* database) const noexcept;
    };

    RecoveredPersistenceHistoryReader(std::filesystem::path storeURL,
                                      std::filesystem::path snapshotDirectoryURL);
    void execute(const std::string& sql);
    void verifyIntegrity();
    [[nodiscard]] sqlite3* connection(); // throws couldNotOpenStore when closed
    [[nodiscard]] RecoveredPersistenceHistoryError
    error(RecoveredPersistenceHistoryError::Kind kind, std::string text) const;

    std::filesystem::path storeURL_;
    std::filesystem::path snapshotDirectoryURL_;
    std::unique_ptr<sqlite3, DatabaseCloser> database_;
};

// Imports what the preserved stores beside `storeURL` hold and the open store lacks (see the top
// of this file). Per-store failures go to `systemLog` and leave that store for the next launch;
// thrown to the caller: a "Recovered Stores" that is not a real folder, a listing error, a fetch
// or save error of the current store (after rollback), a receipt write error. Runs on the calling
// thread; copies go to `temporaryFolder`.
[[nodiscard]] RecoveredPersistenceHistoryImportResult
importRecoveredPersistenceHistory(ModelContainer& container, const std::filesystem::path& storeURL,
                                  const std::filesystem::path& temporaryFolder,
                                  SystemLog& systemLog);

} // namespace veltrane
