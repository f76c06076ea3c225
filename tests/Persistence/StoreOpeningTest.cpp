#include "Veltrane/Persistence/StoreOpening.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/Persistence/StoreTestSupport.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t columnCount(SQLiteDatabase& database, const std::string& table) {
    auto statement = database.prepare("SELECT count(*) FROM pragma_table_info(?1)");
    statement.bindText(1, table);
    statement.step();
    return static_cast<std::size_t>(statement.columnInt64(0));
}

bool tableExists(SQLiteDatabase& database, const std::string& table) {
    auto statement =
        database.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    statement.bindText(1, table);
    return statement.step();
}

// A value of the property's type that names the property, so a value landing in the wrong
// column shows.
SQLiteValue sampleValue(const StoredPropertyMetadata& property, int row) {
    switch (property.type) {
    case StoredValueType::text:
        return fmt::format("{}'{}\"; --", property.name, row);
    case StoredValueType::boolean:
        return std::int64_t{row % 2};
    case StoredValueType::integer64:
        return static_cast<std::int64_t>(property.name.size() * 1000 + row);
    case StoredValueType::date:
        return 700000000.25 + static_cast<double>(property.name.size()) + row;
    case StoredValueType::data:
        return dataFromString(property.name + std::to_string(row));
    }
    return std::monostate{};
}

// Builds a store file with the tables of version `major` and two rows in each table, as that
// version of the application left it: no version table, rollback journal.
std::map<std::string, std::vector<std::vector<SQLiteValue>>>
writeOldStore(const std::filesystem::path& path, int major) {
    std::map<std::string, std::vector<std::vector<SQLiteValue>>> written;
    SQLiteDatabase database(path, SQLiteOpenMode::readWriteCreate);
    for (const auto& entity : versionedSchema(major).models) {
        for (const auto& statement : createEntityStatements(entity)) {
            database.exec(statement);
        }
        std::string columns;
        std::string placeholders;
        for (std::size_t i = 0; i < entity.properties.size(); ++i) {
            columns += (i == 0 ? "" : ", ") + entity.properties[i].columnName;
            placeholders += fmt::format("{}?{}", i == 0 ? "" : ", ", i + 1);
        }
        auto insert = database.prepare(fmt::format("INSERT INTO {} ({}) VALUES ({})",
                                                   entity.tableName, columns, placeholders));
        for (int row = 1; row <= 2; ++row) {
            std::vector<SQLiteValue> values;
            for (std::size_t i = 0; i < entity.properties.size(); ++i) {
                values.push_back(sampleValue(entity.properties[i], row));
                insert.bind(static_cast<int>(i + 1), values.back());
            }
            insert.run();
            insert.reset();
            written[entity.name].push_back(values);
        }
    }
    return written;
}

// The stored values of every row of `entity` in the current shape, ordered by Z_PK.
std::vector<std::vector<SQLiteValue>> readRows(SQLiteDatabase& database,
                                               const SchemaEntity& entity) {
    std::string columns;
    for (const auto& property : entity.properties) {
        columns += (columns.empty() ? "" : ", ") + property.columnName;
    }
    auto select =
        database.prepare(fmt::format("SELECT {} FROM {} ORDER BY Z_PK", columns, entity.tableName));
    std::vector<std::vector<SQLiteValue>> rows;
    while (select.step()) {
        std::vector<SQLiteValue> row;
        for (int i = 0; i < select.columnCount(); ++i) {
            row.push_back(select.columnValue(i));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

SchemaVersionIdentifier marker(SQLiteDatabase& database) {
    auto statement = database.prepare("SELECT Z_MAJOR, Z_MINOR, Z_PATCH FROM Z_VELTRANE_SCHEMA");
    EXPECT_TRUE(statement.step());
    SchemaVersionIdentifier version{statement.columnInt64(0), statement.columnInt64(1),
                                    statement.columnInt64(2)};
    EXPECT_FALSE(statement.step()) << "more than one version row";
    return version;
}

TEST(StoreOpening, CarriesEveryOlderVersionToTheCurrentOne) {
    // Application-record columns (Z_PK included) of each version.
    const std::size_t applicationColumns[] = {44, 44, 47, 48, 50, 51, 52, 52};
    for (int major = 1; major <= 7; ++major) {
        SCOPED_TRACE(major);
        testing::Sandbox sandbox;
        const auto path = sandbox / "Veltrane.store";
        const auto written = writeOldStore(path, major);
        {
            SQLiteDatabase old(path, SQLiteOpenMode::readOnly);
            EXPECT_EQ(columnCount(old, "ZSTOREDAPPLICATIONRECORD"), applicationColumns[major - 1]);
            EXPECT_EQ(tableExists(old, "ZSTOREDAPPLICATIONUPDATESTATISTICSRECORD"), major >= 2);
        }

        auto store = openPersistentStoreFile(path);
        auto& database = store.database;
        EXPECT_EQ(store.previousVersion, (SchemaVersionIdentifier{major, 0, 0}));
        EXPECT_EQ(marker(database), (SchemaVersionIdentifier{8, 0, 0}));
        EXPECT_EQ(database.journalMode(), "wal");
        EXPECT_EQ(columnCount(database, "ZSTOREDAPPLICATIONRECORD"), 52U);
        EXPECT_EQ(columnCount(database, "ZSTOREDAPPLICATIONOPERATIONRECORD"), 10U);
        EXPECT_EQ(columnCount(database, "ZSTOREDAPPLICATIONUPDATESTATISTICSRECORD"), 14U);
        EXPECT_EQ(columnCount(database, "ZSTOREDAPPLICATIONRELEASENOTES"), 11U);

        // Every stored value is kept; properties the old version lacked read as absent; new
        // entities start empty.
        for (const auto& entity : VeltranePersistenceSchemaV8::models()) {
            SCOPED_TRACE(entity.name);
            const auto rows = readRows(database, entity);
            const auto old = written.find(entity.name);
            if (old == written.end()) {
                EXPECT_TRUE(rows.empty());
                continue;
            }
            ASSERT_EQ(rows.size(), old->second.size());
            for (std::size_t r = 0; r < rows.size(); ++r) {
                std::size_t oldIndex = 0;
                for (std::size_t p = 0; p < entity.properties.size(); ++p) {
                    if (entity.properties[p].introducedIn <= major) {
                        EXPECT_EQ(rows[r][p], old->second[r][oldIndex++])
                            << entity.properties[p].name;
                    } else {
                        EXPECT_EQ(rows[r][p], SQLiteValue{}) << entity.properties[p].name;
                    }
                }
            }
        }
        // The rows read back as records too.
        const auto records = testing::fetchAll<StoredApplicationRecord>(database);
        ASSERT_EQ(records.size(), 2U);
        EXPECT_EQ(records[0].homebrewAdoptionSuggestionData.has_value(), major >= 7);
        EXPECT_EQ(records[0].catalogUpdatePolicyData.has_value(), major >= 4);

        // Opening again finds the current version and changes nothing.
        store = {SQLiteDatabase::inMemory(), std::nullopt};
        auto reopened = openPersistentStoreFile(path);
        EXPECT_EQ(reopened.previousVersion, (SchemaVersionIdentifier{8, 0, 0}));
        EXPECT_EQ(testing::fetchAll<StoredApplicationRecord>(reopened.database), records);
    }
}

TEST(StoreOpening, NewAndInMemoryStoresGetTheCurrentShape) {
    testing::Sandbox sandbox;
    const auto path = sandbox / "Veltrane.store";
    {
        auto store = openPersistentStoreFile(path);
        EXPECT_FALSE(store.previousVersion.has_value());
        EXPECT_EQ(marker(store.database), (SchemaVersionIdentifier{8, 0, 0}));
        EXPECT_EQ(readStoreSchemaVersion(store.database), (SchemaVersionIdentifier{8, 0, 0}));
    }
    // An empty file (as left by a crash before the first write) counts as new.
    const auto empty = sandbox.writeFile("Empty.store", "");
    EXPECT_EQ(openPersistentStoreFile(empty).previousVersion, std::nullopt);

    auto memory = openInMemoryPersistentStore();
    EXPECT_EQ(columnCount(memory.database, "ZSTOREDAPPLICATIONRECORD"), 52U);
    EXPECT_EQ(columnCount(memory.database, "ZSTOREDAPPLICATIONRELEASENOTES"), 11U);
    EXPECT_EQ(marker(memory.database), (SchemaVersionIdentifier{8, 0, 0}));
}

TEST(StoreOpening, RefusesStoresItDoesNotRecogniseWithoutWritingThem) {
    struct RefusalCase {
        std::string name;
        // Prepares the file at the path; empty SQL means a file that is not a database.
        std::string sql;
        std::optional<PersistentStoreOpenError::Kind> kind;
    };
    const std::string v8 = [] {
        std::string sql;
        for (const auto& entity : VeltranePersistenceSchemaV8::models()) {
            for (const auto& statement : createEntityStatements(entity)) {
                sql += statement + ";";
            }
        }
        return sql;
    }();
    const std::string markerTable =
        "CREATE TABLE Z_VELTRANE_SCHEMA (Z_MAJOR INTEGER NOT NULL, Z_MINOR INTEGER NOT NULL, "
        "Z_PATCH INTEGER NOT NULL);";
    using K = PersistentStoreOpenError::Kind;
    const RefusalCase cases[] = {
        {"not a database", "", std::nullopt},
        {"unknown tables", "CREATE TABLE NOTES (A TEXT); INSERT INTO NOTES VALUES ('keep');",
         K::unrecognizedShape},
        {"an extra column",
         v8 + "ALTER TABLE ZSTOREDAPPLICATIONRECORD ADD COLUMN ZFUTUREFIELD TEXT;",
         K::unrecognizedShape},
        {"a missing column",
         [] {
             auto schema = versionedSchema(5);
             schema.models[0].properties.erase(schema.models[0].properties.begin() + 3);
             std::string sql;
             for (const auto& entity : schema.models) {
                 for (const auto& statement : createEntityStatements(entity)) {
                     sql += statement + ";";
                 }
             }
             return sql;
         }(),
         K::unrecognizedShape},
        {"a newer version", v8 + markerTable + "INSERT INTO Z_VELTRANE_SCHEMA VALUES (9, 0, 0);",
         K::newerVersion},
        {"a newer minor version",
         v8 + markerTable + "INSERT INTO Z_VELTRANE_SCHEMA VALUES (8, 1, 0);", K::newerVersion},
        {"a version that disagrees with the tables",
         v8 + markerTable + "INSERT INTO Z_VELTRANE_SCHEMA VALUES (3, 0, 0);",
         K::inconsistentVersionMarker},
        {"two version rows",
         v8 + markerTable +
             "INSERT INTO Z_VELTRANE_SCHEMA VALUES (8, 0, 0); INSERT INTO Z_VELTRANE_SCHEMA "
             "VALUES (8, 0, 0);",
         K::inconsistentVersionMarker},
        {"a version table of another shape", v8 + "CREATE TABLE Z_VELTRANE_SCHEMA (V TEXT);",
         K::inconsistentVersionMarker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Sandbox sandbox;
        const auto path = sandbox / "Veltrane.store";
        if (c.sql.empty()) {
            std::string junk(8192, '\0');
            for (std::size_t i = 0; i < junk.size(); ++i) {
                junk[i] = static_cast<char>((i * 31 + 7) % 251);
            }
            sandbox.writeFile("Veltrane.store", junk);
        } else {
            SQLiteDatabase database(path, SQLiteOpenMode::readWriteCreate);
            database.exec(c.sql);
        }
        const std::string before = fileBytes(path);
        try {
            (void)openPersistentStoreFile(path);
            ADD_FAILURE() << "the store was opened";
        } catch (const PersistentStoreOpenError& error) {
            ASSERT_TRUE(c.kind.has_value()) << error.what();
            EXPECT_EQ(error.kind(), *c.kind) << error.what();
        } catch (const SQLiteError& error) {
            EXPECT_FALSE(c.kind.has_value()) << error.what();
            EXPECT_EQ(error.primaryCode(), SQLITE_NOTADB);
        }
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
    }
}

} // namespace
} // namespace veltrane
