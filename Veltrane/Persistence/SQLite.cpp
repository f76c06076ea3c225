#include "Veltrane/Persistence/SQLite.h"

#include <climits>

#include <fmt/format.h>
#include <sqlite3.h>

namespace veltrane {

namespace {

std::string messageOf(sqlite3* database, int result) {
    if (database != nullptr) {
        return sqlite3_errmsg(database);
    }
    return sqlite3_errstr(result);
}

// The C API binds a null pointer as NULL; empty text and data must stay empty values.
const char emptyBytes[1] = {0};

int checkedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw SQLiteError(SQLITE_TOOBIG, "bind", "The value is too large for the store.");
    }
    return static_cast<int>(size);
}

} // namespace

SQLiteError::SQLiteError(int code, const std::string& operation, const std::string& message)
    : Error(fmt::format("The store failed to {}: {}", operation, message),
            fmt::format("SQLiteError(code: {}, operation: {}, message: {})", code, operation,
                        message))
    , code_(code) {}

// MARK: Statement

void SQLiteStatement::Finalizer::operator()(sqlite3_stmt* statement) const noexcept {
    sqlite3_finalize(statement);
}

SQLiteStatement::SQLiteStatement(sqlite3* database, sqlite3_stmt* statement)
    : database_(database)
    , statement_(statement) {}

SQLiteStatement::~SQLiteStatement() = default;

void SQLiteStatement::check(int result, const char* operation) const {
    if (result != SQLITE_OK) {
        throw SQLiteError(result, operation, messageOf(database_, result));
    }
}

void SQLiteStatement::bindNull(int index) {
    check(sqlite3_bind_null(statement_.get(), index), "bind a value");
}

void SQLiteStatement::bindInt64(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_.get(), index, value), "bind a value");
}

void SQLiteStatement::bindDouble(int index, double value) {
    check(sqlite3_bind_double(statement_.get(), index, value), "bind a value");
}

void SQLiteStatement::bindText(int index, std::string_view value) {
    const char* bytes = value.data() != nullptr ? value.data() : emptyBytes;
    check(sqlite3_bind_text64(statement_.get(), index, bytes, value.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8),
          "bind a value");
}

void SQLiteStatement::bindBlob(int index, const Data& value) {
    const void* bytes = value.empty() ? static_cast<const void*>(emptyBytes) : value.data();
    check(sqlite3_bind_blob64(statement_.get(), index, bytes, value.size(), SQLITE_TRANSIENT),
          "bind a value");
}

void SQLiteStatement::bind(int index, const SQLiteValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                bindNull(index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                bindInt64(index, v);
            } else if constexpr (std::is_same_v<T, double>) {
                bindDouble(index, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                bindText(index, v);
            } else {
                bindBlob(index, v);
            }
        },
        value);
}

int SQLiteStatement::parameterIndex(std::string_view name) const {
    const std::string terminated(name);
    const int index = sqlite3_bind_parameter_index(statement_.get(), terminated.c_str());
    if (index == 0) {
        throw SQLiteError(SQLITE_RANGE, "bind a value",
                          fmt::format("The statement has no parameter named {}.", terminated));
    }
    return index;
}

bool SQLiteStatement::step() {
    const int result = sqlite3_step(statement_.get());
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    throw SQLiteError(result, "run a statement", messageOf(database_, result));
}

void SQLiteStatement::run() {
    if (step()) {
        throw SQLiteError(SQLITE_MISUSE, "run a statement",
                          "The statement returned rows where none were expected.");
    }
}

void SQLiteStatement::reset() {
    // The error of the last step was already thrown by step(); reset only repeats it.
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
}

int SQLiteStatement::columnCount() const {
    return sqlite3_column_count(statement_.get());
}

std::string SQLiteStatement::columnName(int index) const {
    const char* name = sqlite3_column_name(statement_.get(), index);
    return name != nullptr ? name : "";
}

bool SQLiteStatement::columnIsNull(int index) const {
    return sqlite3_column_type(statement_.get(), index) == SQLITE_NULL;
}

std::int64_t SQLiteStatement::columnInt64(int index) const {
    return sqlite3_column_int64(statement_.get(), index);
}

double SQLiteStatement::columnDouble(int index) const {
    return sqlite3_column_double(statement_.get(), index);
}

std::string SQLiteStatement::columnText(int index) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), index));
    const int size = sqlite3_column_bytes(statement_.get(), index);
    if (bytes == nullptr) {
        return {};
    }
    return std::string(bytes, static_cast<std::size_t>(size));
}

Data SQLiteStatement::columnBlob(int index) const {
    const auto* bytes =
        static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_.get(), index));
    const int size = sqlite3_column_bytes(statement_.get(), index);
    if (bytes == nullptr || size <= 0) {
        return {};
    }
    return Data(bytes, bytes + size);
}

SQLiteValue SQLiteStatement::columnValue(int index) const {
    switch (sqlite3_column_type(statement_.get(), index)) {
    case SQLITE_INTEGER:
        return columnInt64(index);
    case SQLITE_FLOAT:
        return columnDouble(index);
    case SQLITE_TEXT:
        return columnText(index);
    case SQLITE_BLOB:
        return columnBlob(index);
    default:
        return std::monostate{};
    }
}

// MARK: Database

void SQLiteDatabase::Closer::operator()(sqlite3* database) const noexcept {
    // sqlite3_close_v2 defers the close until the last statement is finalized, so a misused
    // statement can never be left pointing at freed memory by this call alone.
    sqlite3_close_v2(database);
}

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& path, SQLiteOpenMode mode) {
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case SQLiteOpenMode::readOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case SQLiteOpenMode::readWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case SQLiteOpenMode::readWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    // A path is never read as a URI, so a file name with "?" or "file:" means only that file.
    open(path.string(), flags);
}

SQLiteDatabase SQLiteDatabase::inMemory() {
    SQLiteDatabase database;
    database.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX |
                                  SQLITE_OPEN_MEMORY);
    database.inMemory_ = true;
    return database;
}

void SQLiteDatabase::open(const std::string& name, int flags) {
    sqlite3* raw = nullptr;
    const int result = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    database_.reset(raw);
    if (result != SQLITE_OK) {
        const std::string message = messageOf(raw, result);
        database_.reset();
        throw SQLiteError(result, "open the database", message);
    }
    sqlite3_extended_result_codes(raw, 1);
    setBusyTimeout(defaultBusyTimeout);
}

SQLiteDatabase::~SQLiteDatabase() = default;

void SQLiteDatabase::exec(const std::string& sql) {
    char* error = nullptr;
    const int result = sqlite3_exec(database_.get(), sql.c_str(), nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        std::string message = error != nullptr ? error : messageOf(database_.get(), result);
        sqlite3_free(error);
        throw SQLiteError(result, "run a statement", message);
    }
}

SQLiteStatement SQLiteDatabase::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int result = sqlite3_prepare_v2(database_.get(), sql.data(), checkedLength(sql.size()),
                                          &statement, &tail);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw SQLiteError(result, "prepare a statement", messageOf(database_.get(), result));
    }
    if (statement == nullptr) {
        throw SQLiteError(SQLITE_MISUSE, "prepare a statement", "The SQL text holds no statement.");
    }
    SQLiteStatement prepared(database_.get(), statement);
    // A statement runs alone: text after it would otherwise be dropped without a word.
    const std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        throw SQLiteError(SQLITE_MISUSE, "prepare a statement",
                          "The SQL text holds more than one statement.");
    }
    return prepared;
}

void SQLiteDatabase::setBusyTimeout(std::chrono::milliseconds timeout) {
    const auto clamped = std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX);
    const int result = sqlite3_busy_timeout(database_.get(), static_cast<int>(clamped));
    if (result != SQLITE_OK) {
        throw SQLiteError(result, "set the busy time-out", messageOf(database_.get(), result));
    }
}

std::string SQLiteDatabase::journalMode() {
    auto statement = prepare("PRAGMA journal_mode");
    return statement.step() ? statement.columnText(0) : std::string();
}

void SQLiteDatabase::enableWriteAheadLog() {
    auto statement = prepare("PRAGMA journal_mode=WAL");
    const std::string mode = statement.step() ? statement.columnText(0) : std::string();
    if (mode == "wal" || (inMemory_ && mode == "memory")) {
        return;
    }
    throw SQLiteError(SQLITE_ERROR, "switch to write-ahead logging",
                      fmt::format("The journal mode stayed \"{}\".", mode));
}

SQLiteTransaction SQLiteDatabase::beginTransaction(SQLiteTransactionKind kind) {
    return SQLiteTransaction(*this, kind);
}

std::int64_t SQLiteDatabase::lastInsertRowID() const {
    return sqlite3_last_insert_rowid(database_.get());
}

int SQLiteDatabase::changes() const {
    return sqlite3_changes(database_.get());
}

// MARK: Transaction

SQLiteTransaction::SQLiteTransaction(SQLiteDatabase& database, SQLiteTransactionKind kind)
    : database_(database) {
    database_.exec(kind == SQLiteTransactionKind::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    active_ = true;
}

SQLiteTransaction::~SQLiteTransaction() {
    if (active_) {
        // Nothing can be reported from a destructor; a failed rollback leaves SQLite to roll
        // back when the connection closes.
        sqlite3_exec(database_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SQLiteTransaction::commit() {
    if (!active_) {
        throw SQLiteError(SQLITE_MISUSE, "commit", "The transaction has already ended.");
    }
    database_.exec("COMMIT");
    active_ = false;
}

void SQLiteTransaction::rollback() {
    if (!active_) {
        return;
    }
    active_ = false;
    database_.exec("ROLLBACK");
}

} // namespace veltrane
