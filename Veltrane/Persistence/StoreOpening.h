#pragma once

// Opening the local store: find out which schema version a store file has, refuse it without
// writing a byte when it is not ours to change, and otherwise carry it to the current version in
// one transaction.

#include <filesystem>
#include <optional>
#include <string_view>

#include "Veltrane/Persistence/PersistenceSchema.h"
#include "Veltrane/Persistence/SQLite.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

// The bookkeeping table that records a store's schema version: one row (Z_MAJOR, Z_MINOR,
// Z_PATCH). Its "Z_" prefix keeps it apart from every entity table.
inline constexpr std::string_view schemaMarkerTableName = "Z_VELTRANE_SCHEMA";

// A store that opening refused. The file was left as it was.
class PersistentStoreOpenError : public Error {
public:
    enum class Kind {
        // Tables and columns match no schema version.
        unrecognizedShape,
        // The store records a version newer than the current one.
        newerVersion,
        // The recorded version is unreadable, unknown, or disagrees with the tables.
        inconsistentVersionMarker,
    };

    PersistentStoreOpenError(Kind kind, std::string_view detail);
    [[nodiscard]] Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// An open store at the current schema version.
struct OpenedPersistentStore {
    SQLiteDatabase database;
    // The version the store had before it was opened; absent when it was empty (new).
    std::optional<SchemaVersionIdentifier> previousVersion;
};

// Checks the schema registry, then opens (creating when missing) the store file at `path`,
// refuses it without writing when it is not SQLite (SQLiteError, SQLITE_NOTADB), is of an
// unknown shape or newer than the current version (PersistentStoreOpenError), and otherwise
// switches it to write-ahead logging and brings it to the current version in one transaction.
[[nodiscard]] OpenedPersistentStore openPersistentStoreFile(const std::filesystem::path& path);

// A new in-memory store at the current version (the registry check runs here too).
[[nodiscard]] OpenedPersistentStore openInMemoryPersistentStore();

// The schema version of an open database, read without writing: the recorded version when
// there is one (checked against the tables), else the version whose tables and columns equal
// the store's; absent when the database holds no tables at all. Throws PersistentStoreOpenError
// for a store it does not recognise and SQLiteError when the file is not a database.
[[nodiscard]] std::optional<SchemaVersionIdentifier>
readStoreSchemaVersion(SQLiteDatabase& database);

} // namespace veltrane
