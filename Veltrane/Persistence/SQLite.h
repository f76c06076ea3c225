#pragma once

// A small owner layer over the SQLite C API. Every handle lives in a std::unique_ptr with a
// deleter. Values from outside (names, versions, paths, messages) only ever reach SQL as bound
// parameters; the only names spliced into SQL text are table and column names from our own
// schema constants.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace veltrane {

// A failed SQLite call: `code()` is SQLite's (extended) result code, `what()` its message with
// the operation that failed.
class SQLiteError : public Error {
public:
    SQLiteError(int code, const std::string& operation, const std::string& message);

    [[nodiscard]] int code() const { return code_; }
    // The code without its extended bits (SQLITE_NOTADB, SQLITE_BUSY, ...).
    [[nodiscard]] int primaryCode() const { return code_ & 0xff; }

private:
    int code_;
};

// One value as SQLite stores it: NULL, INTEGER, REAL, TEXT or BLOB.
using SQLiteValue = std::variant<std::monostate, std::int64_t, double, std::string, Data>;

// How a database file is opened. Every mode uses the serialized threading mode, so a connection
// may be handed between threads (callers still use it from one thread at a time).
enum class SQLiteOpenMode {
    readOnly,
    readWrite,
    // Creates the file when it is missing.
    readWriteCreate,
};

class SQLiteDatabase;

// A prepared statement. It keeps a plain pointer to its connection: a statement must never
// outlive the SQLiteDatabase that prepared it (destroy or reset statements before the database).
class SQLiteStatement {
public:
    SQLiteStatement(SQLiteStatement&&) noexcept = default;
    SQLiteStatement& operator=(SQLiteStatement&&) noexcept = default;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;
    ~SQLiteStatement();

    // Parameters are numbered from 1, as in SQL.
    void bindNull(int index);
    void bindInt64(int index, std::int64_t value);
    void bindDouble(int index, double value);
    // Empty text and empty data bind as empty values, never as NULL.
    void bindText(int index, std::string_view value);
    void bindBlob(int index, const Data& value);
    void bind(int index, const SQLiteValue& value);

    // The index of a named parameter such as ":id"; throws SQLiteError (SQLITE_RANGE) when the
    // statement has no parameter of that name.
    [[nodiscard]] int parameterIndex(std::string_view name) const;
    void bindNull(std::string_view name) { bindNull(parameterIndex(name)); }
    void bindInt64(std::string_view name, std::int64_t v) { bindInt64(parameterIndex(name), v); }
    void bindDouble(std::string_view name, double v) { bindDouble(parameterIndex(name), v); }
    void bindText(std::string_view name, std::string_view v) { bindText(parameterIndex(name), v); }
    void bindBlob(std::string_view name, const Data& v) { bindBlob(parameterIndex(name), v); }
    void bind(std::string_view name, const SQLiteValue& v) { bind(parameterIndex(name), v); }

    // Runs the statement to its next row: true when a row is ready, false when done.
    bool step();
    // Steps until done; throws when the statement yields a row (use step() for queries).
    void run();
    // Makes the statement ready to run again and clears every binding.
    void reset();

    // Columns are numbered from 0, as in the C API.
    [[nodiscard]] int columnCount() const;
    [[nodiscard]] std::string columnName(int index) const;
    [[nodiscard]] bool columnIsNull(int index) const;
    [[nodiscard]] std::int64_t columnInt64(int index) const;
    [[nodiscard]] double columnDouble(int index) const;
    [[nodiscard]] std::string columnText(int index) const;
    [[nodiscard]] Data columnBlob(int index) const;
    // The column's value in the storage class SQLite holds it in.
    [[nodiscard]] SQLiteValue columnValue(int index) const;

private:
    friend class SQLiteDatabase;
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const noexcept;
    };
    SQLiteStatement(sqlite3* database, sqlite3_stmt* statement);
    void check(int result, const char* operation) const;

    sqlite3* database_;
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// How a transaction takes its locks.
enum class SQLiteTransactionKind {
    // Reads first, takes the write lock at the first write.
    deferred,
    // Takes the write lock at once, so a busy store fails here rather than halfway through.
    immediate,
};

class SQLiteTransaction;

// One connection to a database file or an in-memory database.
class SQLiteDatabase {
public:
    // The busy time-out every connection starts with.
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5000};

    // Opens (or, with readWriteCreate, creates) the database at `path`. Opening never writes:
    // a file that is not a database is only noticed at the first read (SQLITE_NOTADB).
    SQLiteDatabase(const std::filesystem::path& path, SQLiteOpenMode mode);
    // A private database in memory that vanishes with the connection.
    [[nodiscard]] static SQLiteDatabase inMemory();

    SQLiteDatabase(SQLiteDatabase&&) noexcept = default;
    SQLiteDatabase& operator=(SQLiteDatabase&&) noexcept = default;
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;
    ~SQLiteDatabase();

    // Runs SQL text without parameters (one or more statements). Only for our own fixed SQL.
    void exec(const std::string& sql);
    [[nodiscard]] SQLiteStatement prepare(std::string_view sql);

    void setBusyTimeout(std::chrono::milliseconds timeout);
    // Switches the file to write-ahead logging; throws when the journal mode stays another one
    // (an in-memory database keeps "memory", which is accepted there).
    void enableWriteAheadLog();
    // The journal mode in effect ("delete", "wal", "memory", ...).
    [[nodiscard]] std::string journalMode();

    // Starts a transaction that rolls back when it is destroyed before commit().
    [[nodiscard]] SQLiteTransaction beginTransaction(SQLiteTransactionKind kind);

    [[nodiscard]] std::int64_t lastInsertRowID() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] int changes() const;
    [[nodiscard]] bool isInMemory() const { return inMemory_; }

    // For the C API calls this wrapper does not cover (online backup). Owned by this object.
    [[nodiscard]] sqlite3* handle() const { return database_.get(); }

private:
    struct Closer {
        void operator()(sqlite3* database) const noexcept;
    };
    SQLiteDatabase() = default;
    void open(const std::string& name, int flags);

    std::unique_ptr<sqlite3, Closer> database_;
    bool inMemory_ = false;
};

// A transaction on one connection: commit() makes it durable; destroying it uncommitted rolls
// it back, so an exception on the way leaves the database as it was.
class SQLiteTransaction {
public:
    SQLiteTransaction(SQLiteDatabase& database, SQLiteTransactionKind kind);
    SQLiteTransaction(const SQLiteTransaction&) = delete;
    SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;
    ~SQLiteTransaction();

    void commit();
    void rollback();
    [[nodiscard]] bool isActive() const { return active_; }

private:
    SQLiteDatabase& database_;
    bool active_ = false;
};

} // namespace veltrane
