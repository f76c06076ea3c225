#include "Veltrane/Persistence/ApplicationPersistence.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "Veltrane/Persistence/PersistenceSchema.h"
#include "Veltrane/Persistence/PreservedHistoryImport.h"
#include "Veltrane/Persistence/SQLite.h"
#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Platform/SystemLog.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Platform/UserLibrary.h"
#include "Veltrane/Support/RegularFile.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view systemLogCategory = "persistence";
constexpr std::string_view applicationTableMarker = "ZSTOREDAPPLICATIONRECORD";
constexpr std::string_view operationTableMarker = "ZSTOREDAPPLICATIONOPERATIONRECORD";
constexpr std::array<std::string_view, 3> storeFileSuffixes = {"", "-wal", "-shm"};

// Something (a file, a folder, a link, even a dangling one) is at `path`.
bool somethingExists(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    return status.type() != fs::file_type::not_found;
}

bool isBusyOrLocked(int result) {
    const int primary = result & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::unique_ptr<ModelContainer> makeFallbackContainer(const PersistenceEnvironment& environment) {
    try {
        return makePersistenceModelContainer(true, std::nullopt, environment);
    } catch (const std::exception& error) {
        // Without any store the application has nothing to run on.
        const std::string message =
            fmt::format("Could not create fallback in-memory ModelContainer: {}", error.what());
        environment.systemLog.log(LogLevel::error, systemLogCategory, message);
        std::fprintf(stderr, "%s\n", message.c_str());
        std::abort();
    }
}

} // namespace

std::string persistenceStoreFolderName(const MainBundle& bundle) {
    const auto identifier = bundle.bundleIdentifier();
    return std::string(identifier && *identifier == stagingStoreBundleIdentifier
                           ? stagingStoreFolderName
                           : productionStoreFolderName);
}

LegacyStoreMigrationError::LegacyStoreMigrationError(std::string_view message)
    : Error(std::string(message),
            fmt::format("Error Domain={} Code={} \"{}\"", domain, code, message)) {}

// MARK: Legacy store

void LegacyStoreMigration::snapshotStore(const fs::path& source, const fs::path& snapshot,
                                         const LegacyStoreSnapshotTiming& timing) {
    std::optional<SQLiteDatabase> sourceDatabase;
    try {
        sourceDatabase.emplace(source, SQLiteOpenMode::readOnly);
    } catch (const SQLiteError&) {
        throw LegacyStoreMigrationError(LegacyStoreMigrationError::sourceUnreadableMessage);
    }
    std::optional<SQLiteDatabase> snapshotDatabase;
    try {
        snapshotDatabase.emplace(snapshot, SQLiteOpenMode::readWriteCreate);
    } catch (const SQLiteError&) {
        throw LegacyStoreMigrationError(LegacyStoreMigrationError::snapshotNotCreatedMessage);
    }
    sourceDatabase->setBusyTimeout(timing.busyTimeout);
    snapshotDatabase->setBusyTimeout(timing.busyTimeout);

    sqlite3_backup* backup =
        sqlite3_backup_init(snapshotDatabase->handle(), "main", sourceDatabase->handle(), "main");
    if (backup == nullptr) {
        throw LegacyStoreMigrationError(LegacyStoreMigrationError::snapshotNotStartedMessage);
    }
    const auto deadline = std::chrono::steady_clock::now() + timing.deadline;
    int stepResult = SQLITE_OK;
    while (true) {
        stepResult = sqlite3_backup_step(backup, -1);
        if (!isBusyOrLocked(stepResult)) {
            break;
        }
        std::this_thread::sleep_for(timing.retryDelay);
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    const int finishResult = sqlite3_backup_finish(backup);

    bool completed = finishResult == SQLITE_OK && stepResult == SQLITE_DONE;
    if (completed) {
        try {
            auto statement = snapshotDatabase->prepare("PRAGMA journal_mode=DELETE");
            const std::string mode = statement.step() ? statement.columnText(0) : std::string();
            // The pragma answers with the mode in effect; anything else means the snapshot still
            // depends on a write-ahead log that is not going to be linked with it.
            completed = mode == "delete";
        } catch (const SQLiteError&) {
            completed = false;
        }
    }
    if (!completed) {
        throw LegacyStoreMigrationError(LegacyStoreMigrationError::snapshotIncompleteMessage);
    }
}

void LegacyStoreMigration::copyStore(const fs::path& source, const fs::path& destination,
                                     const LegacyStoreSnapshotTiming& timing) {
    for (const std::string_view suffix : storeFileSuffixes) {
        if (somethingExists(fs::path(destination.string() + std::string(suffix)))) {
            throw LegacyStoreMigrationError(LegacyStoreMigrationError::destinationExistsMessage);
        }
    }
    const fs::path folder =
        destination.parent_path() /
        (std::string(legacyStoreMigrationFolderPrefix) + UUID::random().uuidString());
    if (!fs::create_directory(folder)) {
        throw fs::filesystem_error("The migration folder already exists", folder,
                                   std::make_error_code(std::errc::file_exists));
    }
    auto removeFolder = [&folder] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    };
    std::exception_ptr linkFailure;
    try {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        const fs::path snapshot = folder / legacyStoreSnapshotFileName;
        try {
            snapshotStore(source, snapshot, timing);
        } catch (...) {
            removeFolder();
            throw;
        }
        try {
            fs::permissions(snapshot, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace);
            // A hard link never replaces a file that appeared at the destination meanwhile.
            fs::create_hard_link(snapshot, destination);
        } catch (...) {
            linkFailure = std::current_exception();
        }
    } catch (...) {
        removeFolder();
        throw;
    }
    removeFolder();
    if (linkFailure) {
        std::rethrow_exception(linkFailure);
    }
}

bool shouldImportLegacyDefaultStore(const UserDefaultsReader& defaults) {
    for (const std::string_view key :
         {didCompleteInitialSetupPreferenceKey, appearanceModePreferenceKey,
          scheduledScanModePreferenceKey}) {
        if (defaults.objectForKey(key)) {
            return true;
        }
    }
    return false;
}

bool isLegacyDefaultStore(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error || !fs::is_regular_file(status)) {
        return false;
    }
    Data bytes(legacyStoreRecognitionByteLimit);
    std::size_t filled = 0;
    try {
        const OpenedRegularFile file = openRegularFileForReading(path, SymbolicLinks::refuse);
        filled = readFileBytes(file.descriptor, 0, bytes);
    } catch (const std::system_error&) {
        return false;
    }
    if (filled == 0) {
        return false;
    }
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), filled);
    return data.find(applicationTableMarker) != std::string_view::npos &&
           data.find(operationTableMarker) != std::string_view::npos;
}

// MARK: Store location and container

fs::path defaultPersistenceStoreURL(const PersistenceEnvironment& environment) {
    const fs::path applicationSupport = environment.userLibrary.applicationSupport();
    fs::create_directories(applicationSupport);
    const fs::path storeFolder = applicationSupport / environment.storeFolderName;
    const fs::path storeURL = storeFolder / persistenceStoreFileName;
    fs::create_directories(storeFolder);
    if (shouldImportLegacyDefaultStore(environment.userDefaults) && !somethingExists(storeURL)) {
        const fs::path legacyStore = applicationSupport / legacyDefaultStoreFileName;
        if (isLegacyDefaultStore(legacyStore)) {
            LegacyStoreMigration::copyStore(legacyStore, storeURL);
        }
    }
    return storeURL;
}

std::unique_ptr<ModelContainer>
makePersistenceModelContainer(bool inMemoryOnly, const std::optional<fs::path>& storeURL,
                              const PersistenceEnvironment& environment) {
    // Before any file is touched: a registry that does not fit together must not migrate anything.
    VeltranePersistenceMigrationPlan::validateOwnRegistry();
    if (inMemoryOnly) {
        return ModelContainer::inMemory(environment.executor);
    }
    fs::create_directories(environment.userLibrary.applicationSupport());
    const fs::path url = storeURL ? *storeURL : defaultPersistenceStoreURL(environment);
    return ModelContainer::openFile(url, environment.executor);
}

// MARK: Launch

VeltranePersistenceLaunchResult launchPersistence(bool inMemoryOnly,
                                                  const std::optional<fs::path>& storeURL,
                                                  const PersistenceEnvironment& environment) {
    auto fallBack = [&](const std::exception& error) {
        environment.systemLog.log(
            LogLevel::error, systemLogCategory,
            fmt::format("Veltrane persistence store open failed without modifying the store: {}",
                        error.what()));
        std::optional<fs::path> issueURL = storeURL;
        if (!issueURL) {
            try {
                issueURL = defaultPersistenceStoreURL(environment);
            } catch (const std::exception&) {
                issueURL.reset();
            }
        }
        return VeltranePersistenceLaunchResult{
            .modelContainer = makeFallbackContainer(environment),
            .issue = VeltranePersistenceLaunchIssue{issueURL, error.what()},
        };
    };

    std::unique_ptr<ModelContainer> container;
    try {
        container = makePersistenceModelContainer(inMemoryOnly, storeURL, environment);
    } catch (const std::exception& error) {
        return fallBack(error);
    }
    if (inMemoryOnly) {
        return {std::move(container), std::nullopt};
    }

    fs::path resolvedURL;
    try {
        resolvedURL = storeURL ? *storeURL : defaultPersistenceStoreURL(environment);
    } catch (const std::exception& error) {
        container.reset();
        return fallBack(error);
    }

    try {
        const auto imported = importRecoveredPersistenceHistory(
            *container, resolvedURL, environment.userLibrary.temporary(), environment.systemLog);
        if (imported.importedStoreCount >= 1) {
            environment.systemLog.log(
                LogLevel::notice, systemLogCategory,
                fmt::format("Veltrane restored preserved history from {} store(s): {} operations, "
                            "{} statistics records, and {} recent-update dates.",
                            imported.importedStoreCount, imported.importedOperationCount,
                            imported.importedStatisticsCount, imported.restoredUpdateDateCount));
        }
    } catch (const std::exception& error) {
        environment.systemLog.log(
            LogLevel::error, systemLogCategory,
            fmt::format("Veltrane could not restore preserved history: {}", error.what()));
    }
    return {std::move(container), std::nullopt};
}

} // namespace veltrane
