#include "Veltrane/Persistence/PreservedHistoryImport.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Persistence/StoredRecords.h"
#include "Veltrane/Platform/SystemLog.h"
#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/FileDescriptor.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/RegularFile.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view systemLogCategory = "persistence";
// A receipt holds a few folder names; anything larger is not one of ours.
constexpr std::size_t maximumReceiptSize = 1024 * 1024;
constexpr std::array<std::string_view, 2> companionSuffixes = {"-wal", "-shm"};
constexpr std::string_view connectionUnavailableMessage = "The SQLite connection is unavailable.";

constexpr std::string_view operationRecordsQuery =
    "SELECT ZID, ZAPPLICATIONID, ZBUNDLEIDENTIFIER, ZAPPLICATIONNAME,\n"
    "       ZOPERATION, ZSTATUS, ZDETAIL, ZARTIFACTPATH, ZCREATEDAT\n"
    "FROM ZSTOREDAPPLICATIONOPERATIONRECORD";
constexpr std::string_view statisticsRecordsQuery =
    "SELECT ZID, ZAPPLICATIONID, ZBUNDLEIDENTIFIER, ZAPPLICATIONNAME,\n"
    "       ZOPERATION, ZSTATUS, ZCOMPLETIONKIND, ZFROMVERSION,\n"
    "       ZTOVERSION, ZSOURCE, ZUPDATECHANNEL, ZDOWNLOADEDBYTES,\n"
    "       ZCREATEDAT\n"
    "FROM ZSTOREDAPPLICATIONUPDATESTATISTICSRECORD";
constexpr std::string_view applicationUpdateDatesQuery = "SELECT ZID, ZINSTALLEDUPDATEAT\n"
                                                         "FROM ZSTOREDAPPLICATIONRECORD\n"
                                                         "WHERE ZINSTALLEDUPDATEAT IS NOT NULL";
constexpr std::string_view operationRowMessage = "An operation record is missing required values.";
constexpr std::string_view statisticsRowMessage = "A statistics record is missing required values.";
constexpr std::string_view applicationRowMessage =
    "An application update record is missing required values.";

std::string describe(RecoveredPersistenceHistoryError::Kind kind, const fs::path& url,
                     const std::string& text) {
    using Kind = RecoveredPersistenceHistoryError::Kind;
    const std::string path = url.string();
    switch (kind) {
    case Kind::unsafeStoreURL:
        return fmt::format("Refusing to read an unsafe recovered store at {}.", path);
    case Kind::couldNotOpenStore:
        return fmt::format("Could not open the recovered store at {}: {}", path, text);
    case Kind::integrityCheckFailed:
        return fmt::format("The recovered store at {} failed its integrity check: {}", path, text);
    case Kind::missingRequiredTable:
        return fmt::format("The recovered store at {} is missing {}.", path, text);
    case Kind::couldNotPrepareQuery:
        return fmt::format("Could not prepare a recovery query for {}: {}", path, text);
    case Kind::couldNotReadRow:
        return fmt::format("Could not read recovered history from {}: {}", path, text);
    }
    return path;
}

std::string_view kindName(RecoveredPersistenceHistoryError::Kind kind) {
    using Kind = RecoveredPersistenceHistoryError::Kind;
    switch (kind) {
    case Kind::unsafeStoreURL:
        return "unsafeStoreURL";
    case Kind::couldNotOpenStore:
        return "couldNotOpenStore";
    case Kind::integrityCheckFailed:
        return "integrityCheckFailed";
    case Kind::missingRequiredTable:
        return "missingRequiredTable";
    case Kind::couldNotPrepareQuery:
        return "couldNotPrepareQuery";
    case Kind::couldNotReadRow:
        return "couldNotReadRow";
    }
    return "unknown";
}

RecoveredPersistenceHistoryError unsafe(const fs::path& path) {
    return RecoveredPersistenceHistoryError(RecoveredPersistenceHistoryError::Kind::unsafeStoreURL,
                                            path);
}

// A regular file that is not a symbolic link; false also when its attributes cannot be read.
bool isPlainRegularFile(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    return !error && fs::is_regular_file(status);
}

// Copies one regular file without following a symbolic link at `source` and without replacing
// anything at `destination`.
void copyRegularFile(const fs::path& source, const fs::path& destination) {
    OpenedRegularFile opened;
    try {
        opened = openRegularFileForReading(source, SymbolicLinks::refuse);
    } catch (const NotRegularFileError&) {
        throw unsafe(source);
    } catch (const std::system_error& error) {
        throw FileIOError(FileIOError::Kind::cannotRead, source, error.code().message());
    }
    const FileDescriptor& input = opened.descriptor;
    const FileDescriptor output(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (output.get() < 0) {
        throw FileIOError(FileIOError::Kind::cannotWrite, destination, std::strerror(errno));
    }
    std::array<char, 64 * 1024> buffer{};
    while (true) {
        const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
        if (count == 0) {
            return;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileIOError(FileIOError::Kind::cannotRead, source, std::strerror(errno));
        }
        ssize_t written = 0;
        while (written < count) {
            const ssize_t result = ::write(output.get(), buffer.data() + written,
                                           static_cast<std::size_t>(count - written));
            if (result < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw FileIOError(FileIOError::Kind::cannotWrite, destination,
                                  std::strerror(errno));
            }
            written += result;
        }
    }
}

void removeQuietly(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::optional<std::string> textColumn(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    const auto* text = sqlite3_column_text(statement, column);
    if (text == nullptr) {
        return std::nullopt;
    }
    const int length = sqlite3_column_bytes(statement, column);
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::optional<Date> dateColumn(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    const double seconds = sqlite3_column_double(statement, column);
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    return fromReferenceSeconds(seconds);
}

std::optional<std::int64_t> integerColumn(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return sqlite3_column_int64(statement, column);
}

std::string errorDescription(const std::exception& error) {
    return error.what();
}

} // namespace

// MARK: Error

RecoveredPersistenceHistoryError::RecoveredPersistenceHistoryError(Kind kind, fs::path storeURL,
                                                                   std::string text)
    : Error(describe(kind, storeURL, text),
            fmt::format("RecoveredPersistenceHistoryError.{}(url: {}, text: {})", kindName(kind),
                        storeURL.string(), text))
    , kind_(kind)
    , storeURL_(std::move(storeURL))
    , text_(std::move(text)) {}

// MARK: Receipt

RecoveredPersistenceHistoryReceipt RecoveredPersistenceHistoryReceipt::load(const fs::path& url) {
    try {
        const PropertyListValue root = readPropertyListFile(url, maximumReceiptSize);
        const PropertyListValue* version = root.find("version");
        const PropertyListValue* processed = root.find("processedStoreIDs");
        if (version == nullptr || processed == nullptr || !version->asInteger() ||
            *version->asInteger() != currentVersion || processed->asArray() == nullptr) {
            return {};
        }
        RecoveredPersistenceHistoryReceipt receipt;
        for (const auto& element : *processed->asArray()) {
            const std::string* name = element.asText();
            if (name == nullptr) {
                return {};
            }
            receipt.processedStoreIDs.insert(*name);
        }
        return receipt;
    } catch (const std::exception&) {
        // A missing or foreign receipt only means the preserved stores are read again; the ids
        // already in the store keep anything from being added twice.
        return {};
    }
}

void writeRecoveredHistoryReceipt(const RecoveredPersistenceHistoryReceipt& receipt,
                                  const fs::path& url) {
    PropertyListValue::Array names;
    for (const auto& name : receipt.processedStoreIDs) {
        names.emplace_back(name);
    }
    const PropertyListValue root(PropertyListValue::Dictionary{
        {"version", receipt.version},
        {"processedStoreIDs", std::move(names)},
    });
    const Data bytes = PropertyListValue::serialize(root, PropertyListFormat::binary);
    writeFileAtomically(url, bytes);
}

// MARK: Discovery and copying

std::vector<fs::path> discoverRecoveredStores(const fs::path& folder) {
    std::error_code error;
    const auto status = fs::symlink_status(folder, error);
    if (error || !fs::is_directory(status)) {
        throw unsafe(folder);
    }
    std::vector<std::pair<std::string, fs::path>> stores;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.')) {
            continue;
        }
        std::error_code entryError;
        const auto entryStatus = entry.symlink_status(entryError);
        if (entryError || !fs::is_directory(entryStatus)) {
            continue;
        }
        const fs::path storeFile = entry.path() / recoveredStoreFileName;
        std::error_code existsError;
        if (fs::exists(storeFile, existsError)) {
            stores.emplace_back(name, storeFile);
        }
    }
    std::sort(stores.begin(), stores.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> result;
    result.reserve(stores.size());
    for (auto& store : stores) {
        result.push_back(std::move(store.second));
    }
    return result;
}

void copyStoreSnapshot(const fs::path& source, const fs::path& destination) {
    std::array<std::string_view, 3> suffixes = {"", companionSuffixes[0], companionSuffixes[1]};
    for (const std::string_view suffix : suffixes) {
        const fs::path from = fs::path(source.string() + std::string(suffix));
        std::error_code error;
        const auto status = fs::symlink_status(from, error);
        if (status.type() == fs::file_type::not_found) {
            continue;
        }
        if (error || !fs::is_regular_file(status)) {
            throw unsafe(from);
        }
        copyRegularFile(from, fs::path(destination.string() + std::string(suffix)));
    }
}

// MARK: Reader

void RecoveredPersistenceHistoryReader::DatabaseCloser::operator()(
    sqlite3* database) const noexcept {
    sqlite3_close_v2(database);
}

RecoveredPersistenceHistoryReader::RecoveredPersistenceHistoryReader(fs::path storeURL,
                                                                     fs::path snapshotDirectoryURL)
    : storeURL_(std::move(storeURL))
    , snapshotDirectoryURL_(std::move(snapshotDirectoryURL)) {}

RecoveredPersistenceHistoryReader::~RecoveredPersistenceHistoryReader() {
    close();
}

std::unique_ptr<RecoveredPersistenceHistoryReader>
RecoveredPersistenceHistoryReader::open(const fs::path& storeURL, const fs::path& temporaryFolder) {
    if (!isPlainRegularFile(storeURL)) {
        throw unsafe(storeURL);
    }
    fs::create_directories(temporaryFolder);
    const fs::path folder = temporaryFolder / (std::string(recoveredHistorySnapshotFolderPrefix) +
                                               UUID::random().uuidString());
    // The copy holds the user's history: no other account may look into the temporary folder.
    fs::create_directory(folder);
    std::unique_ptr<RecoveredPersistenceHistoryReader> reader(
        new RecoveredPersistenceHistoryReader(storeURL, folder));
    try {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        const fs::path copy = folder / storeURL.filename();
        copyStoreSnapshot(storeURL, copy);

        sqlite3* raw = nullptr;
        const int result = sqlite3_open_v2(copy.c_str(), &raw,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
        reader->database_.reset(raw);
        if (result != SQLITE_OK || raw == nullptr) {
            std::string message = raw != nullptr ? std::string(sqlite3_errmsg(raw))
                                                 : fmt::format("SQLite returned error {}.", result);
            reader->database_.reset();
            throw reader->error(RecoveredPersistenceHistoryError::Kind::couldNotOpenStore,
                                std::move(message));
        }
        reader->execute("PRAGMA query_only = ON; PRAGMA trusted_schema = OFF");
        reader->verifyIntegrity();
    } catch (...) {
        reader->close();
        throw;
    }
    return reader;
}

void RecoveredPersistenceHistoryReader::close() {
    database_.reset();
    if (!snapshotDirectoryURL_.empty()) {
        removeQuietly(snapshotDirectoryURL_);
    }
}

RecoveredPersistenceHistoryError
RecoveredPersistenceHistoryReader::error(RecoveredPersistenceHistoryError::Kind kind,
                                         std::string text) const {
    return RecoveredPersistenceHistoryError(kind, storeURL_, std::move(text));
}

sqlite3* RecoveredPersistenceHistoryReader::connection() {
    if (!database_) {
        throw error(RecoveredPersistenceHistoryError::Kind::couldNotOpenStore,
                    std::string(connectionUnavailableMessage));
    }
    return database_.get();
}

void RecoveredPersistenceHistoryReader::execute(const std::string& sql) {
    sqlite3* database = connection();
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw error(RecoveredPersistenceHistoryError::Kind::couldNotPrepareQuery,
                    sqlite3_errmsg(database));
    }
}

namespace {

// Prepares `sql` on the reader's connection or throws couldNotPrepareQuery.
Statement
prepare(sqlite3* database, std::string_view sql,
        const std::function<RecoveredPersistenceHistoryError(RecoveredPersistenceHistoryError::Kind,
                                                             std::string)>& error) {
    sqlite3_stmt* raw = nullptr;
    const std::string text(sql);
    if (sqlite3_prepare_v2(database, text.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        throw error(RecoveredPersistenceHistoryError::Kind::couldNotPrepareQuery,
                    sqlite3_errmsg(database));
    }
    return Statement(raw);
}

} // namespace

void RecoveredPersistenceHistoryReader::verifyIntegrity() {
    using Kind = RecoveredPersistenceHistoryError::Kind;
    sqlite3* database = connection();
    auto makeError = [this](Kind kind, std::string text) { return error(kind, std::move(text)); };
    Statement statement = prepare(database, "PRAGMA quick_check(1)", makeError);
    std::vector<std::string> rows;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        rows.push_back(textColumn(statement.get(), 0).value_or(""));
    }
    if (result != SQLITE_DONE) {
        throw error(Kind::couldNotReadRow, sqlite3_errmsg(database));
    }
    if (rows.size() == 1 && rows.front() == "ok") {
        return;
    }
    std::string joined;
    for (const auto& row : rows) {
        joined += (joined.empty() ? "" : ", ") + row;
    }
    throw error(Kind::integrityCheckFailed, joined);
}

bool RecoveredPersistenceHistoryReader::tableExists(std::string_view tableName) {
    using Kind = RecoveredPersistenceHistoryError::Kind;
    if (tableName != recoveredApplicationTableName && tableName != recoveredOperationTableName &&
        tableName != recoveredStatisticsTableName) {
        return false;
    }
    sqlite3* database = connection();
    auto makeError = [this](Kind kind, std::string text) { return error(kind, std::move(text)); };
    Statement statement =
        prepare(database, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 LIMIT 1",
                makeError);
    const std::string name(tableName);
    if (sqlite3_bind_text(statement.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK) {
        throw error(Kind::couldNotPrepareQuery, sqlite3_errmsg(database));
    }
    std::optional<int> first;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (!first) {
            first = sqlite3_column_int(statement.get(), 0);
        }
    }
    if (result != SQLITE_DONE) {
        throw error(Kind::couldNotReadRow, sqlite3_errmsg(database));
    }
    return first == 1;
}

std::vector<ApplicationOperationRecordSnapshot>
RecoveredPersistenceHistoryReader::readOperationRecords() {
    using Kind = RecoveredPersistenceHistoryError::Kind;
    sqlite3* database = connection();
    auto makeError = [this](Kind kind, std::string text) { return error(kind, std::move(text)); };
    Statement statement = prepare(database, operationRecordsQuery, makeError);
    sqlite3_stmt* row = statement.get();
    std::vector<ApplicationOperationRecordSnapshot> records;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(row)) == SQLITE_ROW) {
        std::array<std::optional<std::string>, 6> required;
        for (int column = 0; column < 6; ++column) {
            required[static_cast<std::size_t>(column)] = textColumn(row, column);
        }
        const auto createdAt = dateColumn(row, 8);
        if (!createdAt || std::any_of(required.begin(), required.end(),
                                      [](const auto& value) { return !value; })) {
            throw error(Kind::couldNotReadRow, std::string(operationRowMessage));
        }
        records.push_back({
            .id = std::move(*required[0]),
            .applicationID = std::move(*required[1]),
            .bundleIdentifier = std::move(*required[2]),
            .applicationName = std::move(*required[3]),
            .operation = std::move(*required[4]),
            .status = std::move(*required[5]),
            .detail = textColumn(row, 6),
            .artifactPath = textColumn(row, 7),
            .createdAt = *createdAt,
        });
    }
    if (result != SQLITE_DONE) {
        throw error(Kind::couldNotReadRow, sqlite3_errmsg(database));
    }
    return records;
}

std::vector<ApplicationUpdateStatisticsRecordSnapshot>
RecoveredPersistenceHistoryReader::readStatisticsRecords() {
    using Kind = RecoveredPersistenceHistoryError::Kind;
    if (!tableExists(recoveredStatisticsTableName)) {
        return {};
    }
    sqlite3* database = connection();
    auto makeError = [this](Kind kind, std::string text) { return error(kind, std::move(text)); };
    Statement statement = prepare(database, statisticsRecordsQuery, makeError);
    sqlite3_stmt* row = statement.get();
    std::vector<ApplicationUpdateStatisticsRecordSnapshot> records;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(row)) == SQLITE_ROW) {
        constexpr std::array<int, 9> requiredColumns = {0, 1, 2, 3, 4, 5, 6, 9, 10};
        std::map<int, std::string> required;
        for (const int column : requiredColumns) {
            auto value = textColumn(row, column);
            if (!value) {
                break;
            }
            required.emplace(column, std::move(*value));
        }
        const auto createdAt = dateColumn(row, 12);
        if (!createdAt || required.size() != requiredColumns.size()) {
            throw error(Kind::couldNotReadRow, std::string(statisticsRowMessage));
        }
        records.push_back({
            .id = std::move(required[0]),
            .applicationID = std::move(required[1]),
            .bundleIdentifier = std::move(required[2]),
            .applicationName = std::move(required[3]),
            .operation = std::move(required[4]),
            .status = std::move(required[5]),
            .completionKind = std::move(required[6]),
            .fromVersion = textColumn(row, 7),
            .toVersion = textColumn(row, 8),
            .source = std::move(required[9]),
            .updateChannel = std::move(required[10]),
            .downloadedBytes = integerColumn(row, 11),
            .createdAt = *createdAt,
        });
    }
    if (result != SQLITE_DONE) {
        throw error(Kind::couldNotReadRow, sqlite3_errmsg(database));
    }
    return records;
}

std::vector<RecoveredApplicationUpdateDate>
RecoveredPersistenceHistoryReader::readApplicationUpdateDates() {
    using Kind = RecoveredPersistenceHistoryError::Kind;
    if (!tableExists(recoveredApplicationTableName)) {
        return {};
    }
    sqlite3* database = connection();
    auto makeError = [this](Kind kind, std::string text) { return error(kind, std::move(text)); };
    Statement statement = prepare(database, applicationUpdateDatesQuery, makeError);
    sqlite3_stmt* row = statement.get();
    std::vector<RecoveredApplicationUpdateDate> dates;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(row)) == SQLITE_ROW) {
        auto applicationID = textColumn(row, 0);
        const auto installedUpdateAt = dateColumn(row, 1);
        if (!applicationID || !installedUpdateAt) {
            throw error(Kind::couldNotReadRow, std::string(applicationRowMessage));
        }
        dates.push_back({std::move(*applicationID), *installedUpdateAt});
    }
    if (result != SQLITE_DONE) {
        throw error(Kind::couldNotReadRow, sqlite3_errmsg(database));
    }
    return dates;
}

// MARK: Import

RecoveredPersistenceHistoryImportResult
importRecoveredPersistenceHistory(ModelContainer& container, const fs::path& storeURL,
                                  const fs::path& temporaryFolder, SystemLog& systemLog) {
    const fs::path baseFolder = storeURL.parent_path();
    const fs::path recoveredFolder = baseFolder / recoveredStoresFolderName;
    std::error_code existsError;
    if (!fs::exists(recoveredFolder, existsError)) {
        return {};
    }
    const fs::path receiptURL = baseFolder / recoveredHistoryReceiptFileName;
    RecoveredPersistenceHistoryReceipt receipt =
        RecoveredPersistenceHistoryReceipt::load(receiptURL);

    const std::vector<fs::path> stores = discoverRecoveredStores(recoveredFolder);
    RecoveredPersistenceHistoryImportResult result;
    result.discoveredStoreCount = static_cast<std::int64_t>(stores.size());

    std::vector<fs::path> pending;
    for (const auto& store : stores) {
        if (!receipt.processedStoreIDs.contains(store.parent_path().filename().string())) {
            pending.push_back(store);
        }
    }
    if (pending.empty()) {
        return result;
    }

    // First store read wins for a repeated id; the latest date wins per application.
    std::map<std::string, ApplicationOperationRecordSnapshot> operations;
    std::map<std::string, ApplicationUpdateStatisticsRecordSnapshot> statistics;
    std::map<std::string, Date> dates;
    std::vector<std::string> newlyProcessed;
    for (const auto& store : pending) {
        std::vector<ApplicationOperationRecordSnapshot> storeOperations;
        std::vector<ApplicationUpdateStatisticsRecordSnapshot> storeStatistics;
        std::vector<RecoveredApplicationUpdateDate> storeDates;
        try {
            auto reader = RecoveredPersistenceHistoryReader::open(store, temporaryFolder);
            if (!reader->tableExists(recoveredOperationTableName)) {
                throw RecoveredPersistenceHistoryError(
                    RecoveredPersistenceHistoryError::Kind::missingRequiredTable, store,
                    std::string(recoveredOperationTableName));
            }
            storeOperations = reader->readOperationRecords();
            storeStatistics = reader->readStatisticsRecords();
            storeDates = reader->readApplicationUpdateDates();
        } catch (const std::exception& error) {
            // The store stays unprocessed and is tried again at the next launch.
            systemLog.log(LogLevel::error, systemLogCategory,
                          fmt::format("Veltrane could not read preserved history at {}: {}",
                                      store.string(), errorDescription(error)));
            continue;
        }
        for (auto& operation : storeOperations) {
            const std::string id = operation.id;
            operations.try_emplace(id, std::move(operation));
        }
        for (auto& record : storeStatistics) {
            const std::string id = record.id;
            statistics.try_emplace(id, std::move(record));
        }
        for (const auto& date : storeDates) {
            auto [found, inserted] = dates.try_emplace(date.applicationID, date.installedUpdateAt);
            if (!inserted && date.installedUpdateAt >= found->second) {
                found->second = date.installedUpdateAt;
            }
        }
        newlyProcessed.push_back(store.parent_path().filename().string());
    }
    if (newlyProcessed.empty()) {
        return result;
    }

    {
        ModelContext context = container.makeContext();
        std::unordered_set<std::string> storedOperationIDs;
        for (const auto& record : context.fetchAll<StoredApplicationOperationRecord>()) {
            storedOperationIDs.insert(record.id);
        }
        std::unordered_set<std::string> storedStatisticsIDs;
        for (const auto& record : context.fetchAll<StoredApplicationUpdateStatisticsRecord>()) {
            storedStatisticsIDs.insert(record.id);
        }
        auto applications = context.fetchAll<StoredApplicationRecord>();

        for (const auto& [id, snapshot] : operations) {
            if (storedOperationIDs.contains(id)) {
                continue;
            }
            StoredApplicationOperationRecord record = makeOperationRecord(snapshot);
            if (record.detail) {
                record.detail = redactSensitiveText(*record.detail);
            }
            context.insert(record);
            ++result.importedOperationCount;
        }
        for (const auto& [id, snapshot] : statistics) {
            if (storedStatisticsIDs.contains(id)) {
                continue;
            }
            StoredApplicationUpdateStatisticsRecord record = makeStatisticsRecord(snapshot);
            context.insert(record);
            ++result.importedStatisticsCount;
        }
        for (auto& application : applications) {
            const auto found = dates.find(application.id);
            if (found == dates.end()) {
                continue;
            }
            if (application.installedUpdateAt && *application.installedUpdateAt >= found->second) {
                continue;
            }
            application.installedUpdateAt = found->second;
            context.update(application);
            ++result.restoredUpdateDateCount;
        }
        if (result.importedOperationCount > 0 || result.importedStatisticsCount > 0 ||
            result.restoredUpdateDateCount > 0) {
            try {
                context.save();
            } catch (...) {
                try {
                    context.rollback();
                } catch (...) {
                    // The save's own error is the one to report; the context rolls back when
                    // it goes away in any case.
                }
                throw;
            }
        }
    }

    for (auto& name : newlyProcessed) {
        receipt.processedStoreIDs.insert(std::move(name));
    }
    receipt.version = RecoveredPersistenceHistoryReceipt::currentVersion;
    writeRecoveredHistoryReceipt(receipt, receiptURL);
    result.importedStoreCount = static_cast<std::int64_t>(newlyProcessed.size());
    return result;
}

} // namespace veltrane
