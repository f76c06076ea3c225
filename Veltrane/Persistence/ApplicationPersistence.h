#pragma once

// Where the local store lives, how it is opened at launch, and how the store of an older build
// that kept its data in the persistence layer's default file is brought in.
//
// Launch never loses or rewrites the user's data: when the store cannot be opened the application
// runs on an empty in-memory store and reports a launch issue, and the store file is left exactly
// as it was. Everything here runs synchronously on the caller's thread (the main thread at
// start-up), before the container is shared.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

class MainBundle;
class MainExecutor;
class SystemLog;
class UserDefaultsReader;
class UserLibrary;

inline constexpr std::string_view persistenceStoreFileName = "Veltrane.store";
inline constexpr std::string_view productionStoreFolderName = "Veltrane";
inline constexpr std::string_view stagingStoreFolderName = "Veltrane Staging";
// The one bundle identifier, compared exactly, whose store lives in the staging folder.
inline constexpr std::string_view stagingStoreBundleIdentifier =
    "com.zantiva-technologies.Veltrane.staging";
// The older builds' store, directly in the Application Support folder.
inline constexpr std::string_view legacyDefaultStoreFileName = "default.store";
// How much of a candidate legacy store is read to recognise it.
inline constexpr std::size_t legacyStoreRecognitionByteLimit = 16 * 1024 * 1024;
// The private folder, next to the new store file, in which the legacy store is snapshotted: this
// prefix and a fresh UUID.
inline constexpr std::string_view legacyStoreMigrationFolderPrefix = ".Veltrane-store-migration-";
inline constexpr std::string_view legacyStoreSnapshotFileName = "snapshot.store";

// Preferences that exist only once the application has been used; any value of any type counts.
inline constexpr std::string_view didCompleteInitialSetupPreferenceKey = "didCompleteInitialSetup";
inline constexpr std::string_view appearanceModePreferenceKey = "appearanceMode";
inline constexpr std::string_view scheduledScanModePreferenceKey = "scheduledScanMode";

// The store folder's name for this build: "Veltrane Staging" when the bundle identifier is exactly
// the staging one, else (also without an identifier) "Veltrane". The caller works it out once per
// process and keeps it in its PersistenceEnvironment.
[[nodiscard]] std::string persistenceStoreFolderName(const MainBundle& bundle);

// What the store's location and launch need of the platform. The references must outlive the
// calls that take the environment.
struct PersistenceEnvironment {
    // The Application Support folder (created when missing) and the temporary folder.
    const UserLibrary& userLibrary;
    // The application's own defaults.
    const UserDefaultsReader& userDefaults;
    // From persistenceStoreFolderName, decided once per process.
    std::string storeFolderName;
    // Where launch problems go; they must not stop start-up and are not debug-log entries.
    SystemLog& systemLog;
    // Runs the container's didSave handlers.
    MainExecutor& executor;
};

// A failure of bringing in the legacy store. Errors of the file system (creating the private
// folder, setting permissions, linking) are not wrapped: they pass through as they are.
class LegacyStoreMigrationError : public Error {
public:
    static constexpr std::string_view domain = "Veltrane.LegacyStoreMigration";
    static constexpr int code = 1;

    static constexpr std::string_view destinationExistsMessage =
        "A destination store or journal already exists. It has been preserved.";
    static constexpr std::string_view sourceUnreadableMessage =
        "The original store could not be read. It has been preserved.";
    static constexpr std::string_view snapshotNotCreatedMessage =
        "A temporary store snapshot could not be created.";
    static constexpr std::string_view snapshotNotStartedMessage =
        "The original store could not be snapshotted. It has been preserved.";
    static constexpr std::string_view snapshotIncompleteMessage =
        "The store snapshot did not complete. The original store has been preserved; retry after "
        "closing other copies of Veltrane.";

    explicit LegacyStoreMigrationError(std::string_view message);
};

// How long a snapshot waits for another process's lock on the legacy store.
struct LegacyStoreSnapshotTiming {
    // Each SQLite call on either connection.
    std::chrono::milliseconds busyTimeout{1000};
    // The copy loop as a whole.
    std::chrono::milliseconds deadline{5000};
    // The pause between steps that found the store busy or locked.
    std::chrono::milliseconds retryDelay{25};
};

struct LegacyStoreMigration {
    // Puts a copy of the store at `source` at `destination`: refuses when the destination or its
    // "-wal" or "-shm" journal exists, snapshots the source into a private folder (0700) next to
    // the destination, makes the snapshot 0600 and hard-links it into place, then removes the
    // folder. The source store and its journals are never modified or moved.
    static void copyStore(const std::filesystem::path& source,
                          const std::filesystem::path& destination,
                          const LegacyStoreSnapshotTiming& timing = {});
    // Copies the store through SQLite's online backup, so a store in use by another process is
    // copied consistently; the snapshot leaves write-ahead logging (journal mode DELETE).
    static void snapshotStore(const std::filesystem::path& source,
                              const std::filesystem::path& snapshot,
                              const LegacyStoreSnapshotTiming& timing = {});
};

// Whether the defaults hold a value for "didCompleteInitialSetup", "appearanceMode" or
// "scheduledScanMode": the legacy store is brought in only where the application was used before.
[[nodiscard]] bool shouldImportLegacyDefaultStore(const UserDefaultsReader& defaults);

// Whether the file at `path` is a regular file (not a symbolic link) that can be read and whose
// first 16 MiB name both the application-record and the operation-record tables. Never throws.
[[nodiscard]] bool isLegacyDefaultStore(const std::filesystem::path& path);

// The store file, "<Application Support>/<store folder>/Veltrane.store". Creates the Application
// Support and store folders, and brings in the legacy store when the application was used before
// and no store file exists yet. Throws when a folder cannot be created or the import fails.
[[nodiscard]] std::filesystem::path
defaultPersistenceStoreURL(const PersistenceEnvironment& environment);

// Checks the schema registry, then opens the store at the current version (migrating an older
// one): in memory, or the file at `storeURL` (default: defaultPersistenceStoreURL). Throws when
// any of it fails; a store that is refused is left as it was.
[[nodiscard]] std::unique_ptr<ModelContainer>
makePersistenceModelContainer(bool inMemoryOnly,
                              const std::optional<std::filesystem::path>& storeURL,
                              const PersistenceEnvironment& environment);

// The store that could not be opened and why.
struct VeltranePersistenceLaunchIssue {
    // Absent when not even the store's location could be worked out.
    std::optional<std::filesystem::path> storeURL;
    std::string technicalDetails;

    bool operator==(const VeltranePersistenceLaunchIssue&) const = default;
};

struct VeltranePersistenceLaunchResult {
    std::unique_ptr<ModelContainer> modelContainer;
    // Absent when the store on disk (or the requested in-memory store) opened.
    std::optional<VeltranePersistenceLaunchIssue> issue;
};

// Opens the store for the rest of the process and, for a store on disk, imports preserved history
// (results and failures of that go to the system log only). When the store cannot be opened, logs
// it and returns an empty in-memory container with the issue; the failed file is never deleted,
// moved, reset or recreated. Never throws; ends the process when not even an in-memory container
// can be made.
[[nodiscard]] VeltranePersistenceLaunchResult
launchPersistence(bool inMemoryOnly, const std::optional<std::filesystem::path>& storeURL,
                  const PersistenceEnvironment& environment);

} // namespace veltrane
