#include "Veltrane/Persistence/SQLite.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

TEST(SQLite, ValuesRoundTripByIndexAndByName) {
    auto database = SQLiteDatabase::inMemory();
    database.exec("CREATE TABLE T (K INTEGER PRIMARY KEY, V)");
    const std::vector<SQLiteValue> values = {
        std::monostate{},
        std::int64_t{-9'223'372'036'854'775'807 - 1},
        0.1,
        std::string("it's'); DROP TABLE T; --"),
        std::string("line\nbreak and \"quotes\" and \xC3\xA9"),
        std::string(),                // empty text stays text
        Data{},                       // empty data stays data
        Data{0x00, 0xFF, 0x00, 0x27}, // embedded zero bytes and a quote byte
        std::string("a\0b", 3),       // embedded zero in text
    };
    auto insert = database.prepare("INSERT INTO T (V) VALUES (?1)");
    for (const auto& value : values) {
        insert.bind(1, value);
        insert.run();
        insert.reset();
    }
    auto select = database.prepare("SELECT V FROM T WHERE K = :key");
    for (std::size_t i = 0; i < values.size(); ++i) {
        select.bindInt64(":key", static_cast<std::int64_t>(i + 1));
        ASSERT_TRUE(select.step()) << i;
        EXPECT_EQ(select.columnValue(0), values[i]) << i;
        EXPECT_FALSE(select.step());
        select.reset();
    }
    // The text that looked like SQL was only ever data.
    auto count = database.prepare("SELECT count(*) FROM T");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt64(0), static_cast<std::int64_t>(values.size()));
}

TEST(SQLite, ResetClearsBindings) {
    auto database = SQLiteDatabase::inMemory();
    auto statement = database.prepare("SELECT ?1");
    statement.bindText(1, "first");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnText(0), "first");
    statement.reset();
    ASSERT_TRUE(statement.step());
    EXPECT_TRUE(statement.columnIsNull(0));
}

TEST(SQLite, FailuresCarryTheirCode) {
    auto database = SQLiteDatabase::inMemory();
    try {
        (void)database.prepare("SELEC 1");
        FAIL() << "a malformed statement was prepared";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_ERROR);
        EXPECT_NE(std::string(error.what()).find("syntax"), std::string::npos);
    }
    try {
        (void)database.prepare("SELECT 1; SELECT 2");
        FAIL() << "a second statement would have been dropped";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_MISUSE);
    }
    EXPECT_NO_THROW((void)database.prepare("SELECT 1; \n"));
    auto statement = database.prepare("SELECT :known");
    try {
        statement.bindText(":unknown", "x");
        FAIL() << "an unknown parameter name was accepted";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_RANGE);
    }
    database.exec("CREATE TABLE U (A TEXT NOT NULL UNIQUE)");
    auto insert = database.prepare("INSERT INTO U (A) VALUES (?1)");
    insert.bindText(1, "same");
    insert.run();
    insert.reset();
    insert.bindText(1, "same");
    try {
        insert.run();
        FAIL() << "a duplicate was inserted";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT_UNIQUE);
    }
}

TEST(SQLite, TransactionRollsBackUnlessCommitted) {
    auto database = SQLiteDatabase::inMemory();
    database.exec("CREATE TABLE T (V INTEGER)");
    auto rows = [&] {
        auto count = database.prepare("SELECT count(*) FROM T");
        count.step();
        return count.columnInt64(0);
    };
    try {
        auto transaction = database.beginTransaction(SQLiteTransactionKind::immediate);
        database.exec("INSERT INTO T VALUES (1)");
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rows(), 0);
    {
        auto transaction = database.beginTransaction(SQLiteTransactionKind::deferred);
        database.exec("INSERT INTO T VALUES (1)");
        transaction.commit();
        EXPECT_FALSE(transaction.isActive());
    }
    EXPECT_EQ(rows(), 1);
    {
        auto transaction = database.beginTransaction(SQLiteTransactionKind::deferred);
        database.exec("INSERT INTO T VALUES (2)");
        transaction.rollback();
    }
    EXPECT_EQ(rows(), 1);
}

TEST(SQLite, FileDatabaseUsesWriteAheadLogAndRefusesNonDatabases) {
    testing::Sandbox sandbox;
    {
        SQLiteDatabase database(sandbox / "store.sqlite", SQLiteOpenMode::readWriteCreate);
        database.enableWriteAheadLog();
        EXPECT_EQ(database.journalMode(), "wal");
        database.exec("CREATE TABLE T (V TEXT)");
    }
    SQLiteDatabase reopened(sandbox / "store.sqlite", SQLiteOpenMode::readOnly);
    EXPECT_EQ(reopened.journalMode(), "wal");

    const auto notADatabase = sandbox.writeFile("text.store", std::string(4096, 'x'));
    SQLiteDatabase database(notADatabase, SQLiteOpenMode::readWrite);
    try {
        (void)database.prepare("SELECT name FROM sqlite_master");
        FAIL() << "a text file was read as a database";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_NOTADB);
    }
    EXPECT_THROW(SQLiteDatabase(sandbox / "missing" / "x.store", SQLiteOpenMode::readWriteCreate),
                 SQLiteError);
}

} // namespace
} // namespace veltrane
