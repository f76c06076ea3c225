#include "Veltrane/Persistence/StoreOpening.h"

#include <map>
#include <set>
#include <string>

#include <fmt/format.h>
#include <sqlite3.h>

namespace veltrane {

namespace {

using StoreShape = std::map<std::string, std::set<std::string>>;

std::string asciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Bookkeeping of SQLite ("sqlite_...") and of the store ("Z_..."), which no entity may use.
bool isBookkeepingName(const std::string& upperName) {
    return startsWith(upperName, "SQLITE_") || startsWith(upperName, "Z_");
}

// Entity tables and their property columns, upper-cased (SQLite names are case-insensitive).
StoreShape readShape(SQLiteDatabase& database) {
    StoreShape shape;
    auto tables = database.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    std::vector<std::string> names;
    while (tables.step()) {
        names.push_back(tables.columnText(0));
    }
    auto columns = database.prepare("SELECT name FROM pragma_table_info(?1)");
    for (const auto& name : names) {
        const std::string upper = asciiUpper(name);
        if (isBookkeepingName(upper)) {
            continue;
        }
        auto& columnSet = shape[upper];
        columns.bindText(1, name);
        while (columns.step()) {
            const std::string column = asciiUpper(columns.columnText(0));
            if (!isBookkeepingName(column)) {
                columnSet.insert(column);
            }
        }
        columns.reset();
    }
    return shape;
}

StoreShape shapeOf(const VersionedSchema& schema) {
    StoreShape shape;
    for (const auto& entity : schema.models) {
        auto& columnSet = shape[entity.tableName];
        for (const auto& property : entity.properties) {
            columnSet.insert(property.columnName);
        }
    }
    return shape;
}

bool hasTable(SQLiteDatabase& database, std::string_view table) {
    auto statement = database.prepare(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    statement.bindText(1, table);
    return statement.step();
}

using Kind = PersistentStoreOpenError::Kind;

SchemaVersionIdentifier readMarker(SQLiteDatabase& database) {
    std::vector<SchemaVersionIdentifier> rows;
    try {
        auto statement = database.prepare(
            fmt::format("SELECT Z_MAJOR, Z_MINOR, Z_PATCH FROM {}", schemaMarkerTableName));
        while (statement.step()) {
            for (int column = 0; column < 3; ++column) {
                if (!std::holds_alternative<std::int64_t>(statement.columnValue(column))) {
                    throw PersistentStoreOpenError(Kind::inconsistentVersionMarker,
                                                   "the recorded version is not a number");
                }
            }
            rows.push_back(
                {statement.columnInt64(0), statement.columnInt64(1), statement.columnInt64(2)});
        }
    } catch (const SQLiteError& error) {
        if (error.primaryCode() == SQLITE_NOTADB) {
            throw;
        }
        throw PersistentStoreOpenError(Kind::inconsistentVersionMarker, error.what());
    }
    if (rows.size() != 1) {
        throw PersistentStoreOpenError(
            Kind::inconsistentVersionMarker,
            fmt::format("the version table holds {} rows instead of one", rows.size()));
    }
    return rows.front();
}

std::optional<SchemaVersionIdentifier> readVersion(SQLiteDatabase& database) {
    const StoreShape shape = readShape(database);
    if (hasTable(database, schemaMarkerTableName)) {
        const SchemaVersionIdentifier marker = readMarker(database);
        const SchemaVersionIdentifier current = VeltranePersistenceSchemaV8::versionIdentifier();
        if (marker > current) {
            throw PersistentStoreOpenError(
                Kind::newerVersion, fmt::format("it was written with version {}, newer than {}",
                                                marker.text(), current.text()));
        }
        if (marker.minor != 0 || marker.patch != 0 || marker.major < oldestSchemaMajorVersion) {
            throw PersistentStoreOpenError(
                Kind::inconsistentVersionMarker,
                fmt::format("version {} is not a known version", marker.text()));
        }
        if (shapeOf(versionedSchema(static_cast<int>(marker.major))) != shape) {
            throw PersistentStoreOpenError(
                Kind::inconsistentVersionMarker,
                fmt::format("its tables do not match its recorded version {}", marker.text()));
        }
        return marker;
    }
    if (shape.empty()) {
        return std::nullopt;
    }
    for (int major = currentSchemaMajorVersion; major >= oldestSchemaMajorVersion; --major) {
        if (shapeOf(versionedSchema(major)) == shape) {
            return SchemaVersionIdentifier{major, 0, 0};
        }
    }
    throw PersistentStoreOpenError(Kind::unrecognizedShape,
                                   "its tables and columns match no known version");
}

void writeMarker(SQLiteDatabase& database, const SchemaVersionIdentifier& version) {
    database.exec(fmt::format("CREATE TABLE IF NOT EXISTS {} (Z_MAJOR INTEGER NOT NULL, "
                              "Z_MINOR INTEGER NOT NULL, Z_PATCH INTEGER NOT NULL)",
                              schemaMarkerTableName));
    database.exec(fmt::format("DELETE FROM {}", schemaMarkerTableName));
    auto insert = database.prepare(fmt::format(
        "INSERT INTO {} (Z_MAJOR, Z_MINOR, Z_PATCH) VALUES (?1, ?2, ?3)", schemaMarkerTableName));
    insert.bindInt64(1, version.major);
    insert.bindInt64(2, version.minor);
    insert.bindInt64(3, version.patch);
    insert.run();
}

// Runs inside a write transaction, so a second process that opens the same store at the same
// moment either sees the old version and waits, or sees the finished migration.
void bringToCurrentVersion(SQLiteDatabase& database) {
    const std::optional<SchemaVersionIdentifier> found = readVersion(database);
    const SchemaVersionIdentifier current = VeltranePersistenceSchemaV8::versionIdentifier();
    const bool hasMarker = hasTable(database, schemaMarkerTableName);
    if (found == current && hasMarker) {
        return;
    }
    std::vector<std::string> statements;
    if (!found) {
        for (const auto& entity : VeltranePersistenceSchemaV8::models()) {
            const auto created = createEntityStatements(entity);
            statements.insert(statements.end(), created.begin(), created.end());
        }
    } else {
        for (const auto& stage : VeltranePersistenceMigrationPlan::stages()) {
            if (stage.fromVersion.versionIdentifier < *found) {
                continue;
            }
            const auto step = lightweightStageStatements(stage.fromVersion, stage.toVersion);
            statements.insert(statements.end(), step.begin(), step.end());
        }
    }
    for (const auto& statement : statements) {
        database.exec(statement);
    }
    writeMarker(database, current);
}

std::optional<SchemaVersionIdentifier> readVersionInReadTransaction(SQLiteDatabase& database) {
    auto transaction = database.beginTransaction(SQLiteTransactionKind::deferred);
    auto version = readVersion(database);
    transaction.commit();
    return version;
}

std::string_view kindName(Kind kind) {
    switch (kind) {
    case Kind::unrecognizedShape:
        return "unrecognizedShape";
    case Kind::newerVersion:
        return "newerVersion";
    case Kind::inconsistentVersionMarker:
        return "inconsistentVersionMarker";
    }
    return "unknown";
}

} // namespace

PersistentStoreOpenError::PersistentStoreOpenError(Kind kind, std::string_view detail)
    : Error(fmt::format("The store could not be opened: {}. It was left unchanged.", detail),
            fmt::format("PersistentStoreOpenError(kind: {}, detail: {})", kindName(kind), detail))
    , kind_(kind) {}

std::optional<SchemaVersionIdentifier> readStoreSchemaVersion(SQLiteDatabase& database) {
    return readVersionInReadTransaction(database);
}

OpenedPersistentStore openPersistentStoreFile(const std::filesystem::path& path) {
    VeltranePersistenceMigrationPlan::validateOwnRegistry();
    SQLiteDatabase database(path, SQLiteOpenMode::readWriteCreate);
    // Everything up to here only reads: a store we refuse is never written.
    const auto previous = readVersionInReadTransaction(database);
    database.enableWriteAheadLog();
    {
        auto transaction = database.beginTransaction(SQLiteTransactionKind::immediate);
        bringToCurrentVersion(database);
        transaction.commit();
    }
    return {std::move(database), previous};
}

OpenedPersistentStore openInMemoryPersistentStore() {
    VeltranePersistenceMigrationPlan::validateOwnRegistry();
    auto database = SQLiteDatabase::inMemory();
    {
        auto transaction = database.beginTransaction(SQLiteTransactionKind::immediate);
        bringToCurrentVersion(database);
        transaction.commit();
    }
    return {std::move(database), std::nullopt};
}

} // namespace veltrane
