#pragma once

// The store's one connection and the short units of work that use it.
//
// A ModelContainer owns the connection and a mutex. A ModelContext is one unit of work: at its
// first operation it takes the mutex and begins a transaction; save() commits and releases the
// mutex, and a context destroyed before saving rolls back whatever it wrote. Writes run at once
// inside the transaction, so a context's fetches see its own inserts, updates and removals.
//
// Rule for callers: a context is a local object for one operation, and a thread never holds two
// live contexts of one container (the second would wait on the mutex the first holds; it throws
// std::logic_error instead).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Persistence/PersistenceSchema.h"
#include "Veltrane/Persistence/SQLite.h"
#include "Veltrane/Persistence/StoreOpening.h"
#include "Veltrane/Persistence/StoredRecords.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/MainExecutor.h"
#include "Veltrane/Support/Signal.h"

namespace veltrane {

// A request the store cannot answer as asked: an unknown property in a predicate or sort order,
// a limit of zero, or an update or removal of a record that was never saved.
class ModelContextError : public Error {
public:
    explicit ModelContextError(const std::string& message);
};

// Records whose `property` holds exactly `value` (NULL matches an absent value).
struct FetchPredicate {
    std::string property;
    SQLiteValue value;
};

struct SortDescriptor {
    std::string property;
    bool ascending = true;
};

// What a fetch returns: the records that meet every predicate, in `sortBy` order (ties and the
// default in insertion order), at most `fetchLimit` of them.
struct FetchDescriptor {
    std::vector<FetchPredicate> predicates{};
    std::optional<SortDescriptor> sortBy{};
    std::optional<std::size_t> fetchLimit{};
};

class ModelContext;

class ModelContainer {
public:
    // The entity names a save wrote to ("StoredApplicationRecord", ...).
    using ChangedEntities = std::set<std::string>;

    // `executor` runs the didSave handlers and must outlive the container.
    ModelContainer(OpenedPersistentStore store, MainExecutor& executor);
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;
    ~ModelContainer();

    // Opens the store file (see openPersistentStoreFile) or a new in-memory store.
    [[nodiscard]] static std::unique_ptr<ModelContainer> openFile(const std::filesystem::path& path,
                                                                  MainExecutor& executor);
    [[nodiscard]] static std::unique_ptr<ModelContainer> inMemory(MainExecutor& executor);

    // A new unit of work. It takes the connection only at its first operation.
    [[nodiscard]] ModelContext makeContext();

    // Fired on the main thread after each save that wrote something.
    [[nodiscard]] Signal<ChangedEntities>& didSave() { return *didSave_; }

    [[nodiscard]] bool isInMemory() const { return database_.isInMemory(); }
    // The store's version before it was opened; absent for a new store.
    [[nodiscard]] const std::optional<SchemaVersionIdentifier>& previousVersion() const {
        return previousVersion_;
    }

private:
    friend class ModelContext;

    SQLiteDatabase database_;
    std::optional<SchemaVersionIdentifier> previousVersion_;
    std::mutex mutex_;
    // Prepared statements by SQL text, reused by every context; used only under mutex_. Declared
    // after the connection so they are finalized before it closes.
    std::map<std::string, SQLiteStatement, std::less<>> statements_;
    MainExecutor& executor_;
    // Shared with posted jobs, so a save posted just before the container goes away stays safe.
    std::shared_ptr<Signal<ChangedEntities>> didSave_;
};

// One unit of work on a container (see the top of this file). Not thread-safe; use it from the
// thread that made it.
class ModelContext {
public:
    explicit ModelContext(ModelContainer& container);
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;
    // Rolls back anything not saved.
    ~ModelContext();

    template <class Record>
    [[nodiscard]] std::vector<Record> fetchAll() {
        return fetch<Record>(FetchDescriptor{});
    }

    template <class Record>
    [[nodiscard]] std::vector<Record> fetch(const FetchDescriptor& descriptor) {
        std::vector<Record> records;
        for (auto& row : fetchRows(Record::entityName, Record::schemaMetadata(), descriptor)) {
            Record record = Record::fromStoredValues(row.values);
            record.persistentID = row.persistentID;
            records.push_back(std::move(record));
        }
        return records;
    }

    // Writes a new record and sets its persistentID. A record whose unique property matches a
    // stored one replaces that record's values instead (the store keeps one record per id), and
    // takes its persistentID.
    template <class Record>
    void insert(Record& record) {
        record.persistentID =
            insertRow(Record::entityName, Record::schemaMetadata(), record.storedValues());
    }

    // Writes every property of a saved record. Throws ModelContextError when the record was
    // never saved or is no longer in the store.
    template <class Record>
    void update(const Record& record) {
        updateRow(Record::entityName, Record::schemaMetadata(), record.persistentID,
                  record.storedValues());
    }

    // Deletes a saved record; a record no longer in the store is left alone.
    template <class Record>
    void remove(const Record& record) {
        removeRow(Record::entityName, record.persistentID);
    }

    // Commits what this context wrote and releases the connection; a later operation starts a
    // new unit of work. Fires didSave when something was written.
    void save();
    // Discards what this context wrote since its last save.
    void rollback();

    [[nodiscard]] bool hasChanges() const { return !changedEntities_.empty(); }

private:
    struct Row {
        std::int64_t persistentID = 0;
        std::vector<SQLiteValue> values;
    };

    void begin();
    void end();
    // The container's prepared statement for `sql`, ready to bind; the connection must be held.
    SQLiteStatement& statement(const std::string& sql);
    std::vector<Row> fetchRows(std::string_view entity,
                               std::span<const StoredPropertyMetadata> properties,
                               const FetchDescriptor& descriptor);
    std::int64_t insertRow(std::string_view entity,
                           std::span<const StoredPropertyMetadata> properties,
                           const std::vector<SQLiteValue>& values);
    void updateRow(std::string_view entity, std::span<const StoredPropertyMetadata> properties,
                   std::optional<std::int64_t> persistentID,
                   const std::vector<SQLiteValue>& values);
    void removeRow(std::string_view entity, std::optional<std::int64_t> persistentID);

    ModelContainer& container_;
    std::unique_lock<std::mutex> lock_;
    std::optional<SQLiteTransaction> transaction_;
    ModelContainer::ChangedEntities changedEntities_;
};

} // namespace veltrane
