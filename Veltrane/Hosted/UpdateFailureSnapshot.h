#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/ApplicationOperationKind.h"
#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Platform/UserLibrary.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/TaskContext.h"

namespace veltrane {

struct AppInventoryItem;

// The running application and system as a failure snapshot describes them.
struct UpdateFailureSnapshotHost {
    // The main bundle's "CFBundleShortVersionString" and "CFBundleVersion", as they are.
    std::optional<std::string> appVersion;
    std::optional<std::string> appBuild;
    // The system's version text ("Linux 6.1.0-18-amd64" here).
    std::string operatingSystem;
    // The machine name of the kernel ("x86_64"), "unknown" when empty.
    std::string architecture;

    [[nodiscard]] static UpdateFailureSnapshotHost current(const MainBundle& bundle);
};

// The operating system's name and release as the kernel reports them.
[[nodiscard]] std::string operatingSystemVersionText();

// A small, sanitised record of a failed operation on an item, for later issue reports. Texts from
// the item and the error never carry e-mail addresses, home-folder paths, URL queries or secrets.
struct UpdateFailureSnapshot {
    std::string id;
    // Whole seconds, ISO 8601 in UTC.
    std::string recordedAt;
    // SHA-256 of the item's identity key, so the report does not carry the path.
    std::string installationIdentifier;
    std::string applicationName;
    std::string bundleIdentifier;
    std::string installedVersion;
    std::string installedBuild;
    std::optional<std::string> offeredVersion;
    std::optional<std::string> offeredBuild;
    std::string source;
    std::string updateChannel;
    std::string operation;
    std::optional<std::string> appVersion;
    std::optional<std::string> appBuild;
    std::string operatingSystem;
    std::string architecture;
    std::optional<std::string> detail;
    std::optional<std::string> failureCode;
    std::optional<std::int64_t> durationMilliseconds;
    std::string stage;
    std::optional<std::string> executionRoute;
    std::optional<std::string> batchID;
    std::optional<std::int64_t> batchSize;
    std::optional<std::int32_t> commandExitStatus;
    std::optional<std::string> observedVersion;
    std::optional<std::string> observedBuild;

    bool operator==(const UpdateFailureSnapshot&) const = default;

    // A new snapshot of the item's failed operation, with what is known at once; the rest comes
    // from `UpdateFailureSnapshotStore::enrich`.
    [[nodiscard]] static UpdateFailureSnapshot
    make(const AppInventoryItem& item, ApplicationOperationKind operation,
         const std::optional<std::string>& detail, Date now, const UpdateFailureSnapshotHost& host);
};

void encodeJSON(JSONWriter& writer, const UpdateFailureSnapshot& snapshot);
[[nodiscard]] UpdateFailureSnapshot decodeJSON(const JSONReader& reader,
                                               std::type_identity<UpdateFailureSnapshot>);

// One update attempt inside a batch. The update run binds it to its task tree
// (`bindToContext`); the installation paths set the route they choose from other tasks, so the
// route is guarded by its own lock.
class UpdateFailureAttempt {
public:
    static constexpr std::string_view privilegedHelperRoute = "privileged_helper";
    static constexpr std::string_view administratorApprovalRoute = "administrator_approval";

    explicit UpdateFailureAttempt(std::int64_t batchSize);

    [[nodiscard]] const std::string& id() const { return id_; }
    [[nodiscard]] std::int64_t batchSize() const { return batchSize_; }
    [[nodiscard]] std::optional<std::string> route() const;
    void setRoute(std::string route);

    // The attempt bound to the calling task, if any.
    [[nodiscard]] static std::shared_ptr<UpdateFailureAttempt> current();
    // Binds the attempt into a context that children inherit.
    static void bindToContext(TaskContext& context, std::shared_ptr<UpdateFailureAttempt> attempt);

private:
    std::string id_;
    std::int64_t batchSize_;
    mutable std::mutex mutex_;
    std::optional<std::string> route_;
};

// The snapshots of failed operations, newest first, kept for 14 days and at most 80, in one JSON
// file (folder 0700, file 0600, written atomically). The list in memory is authoritative once
// loaded; the file is only written. Every operation holds the store's lock across its whole
// read-modify-write, so records, reads and enrichments from any thread never interleave.
class UpdateFailureSnapshotStore {
public:
    static constexpr std::size_t maximumFileSize = 1'000'000;
    static constexpr std::size_t maximumSnapshots = 80;
    static constexpr std::chrono::seconds retention{1'209'600};
    static constexpr std::int64_t documentVersion = 1;
    static constexpr std::int64_t maximumDurationMilliseconds = 2'147'483'647;

    // "<Application Support>/Veltrane/UpdateFailureSnapshots.json"; absent when the library has
    // no Application Support folder.
    [[nodiscard]] static std::optional<std::filesystem::path>
    defaultFilePath(const UserLibrary& library);

    // Loads the file; one that is missing, larger than 1,000,000 bytes, undecodable or of another
    // version gives an empty list (and is replaced at the next save). Without a file the store
    // lives in memory only.
    explicit UpdateFailureSnapshotStore(std::optional<std::filesystem::path> fileURL);
    UpdateFailureSnapshotStore(const UpdateFailureSnapshotStore&) = delete;
    UpdateFailureSnapshotStore& operator=(const UpdateFailureSnapshotStore&) = delete;

    // Inserts the snapshot at the front, prunes with `now` and saves. Returns the snapshot's id,
    // to pass to `enrich` once the failure's details are known.
    std::string record(UpdateFailureSnapshot snapshot, Date now);

    // Prunes with `now` (saving only when that dropped snapshots) and returns a copy.
    [[nodiscard]] std::vector<UpdateFailureSnapshot> snapshotsForReport(Date now);

    // Fills the later fields of the snapshot with this id and saves; does nothing when no
    // snapshot has it. `duration` is in seconds; `observedItem` and `attempt` may be null.
    void enrich(std::string_view snapshotID, const std::exception& error,
                std::optional<double> duration, const AppInventoryItem* observedItem,
                const UpdateFailureAttempt* attempt, std::optional<std::int32_t> exitStatus);

    [[nodiscard]] const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }

private:
    void pruneLocked(Date now);
    void saveLocked() const;

    std::mutex mutex_;
    std::optional<std::filesystem::path> fileURL_;
    std::vector<UpdateFailureSnapshot> snapshots_;
};

} // namespace veltrane
