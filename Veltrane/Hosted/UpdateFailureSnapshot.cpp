#include "Veltrane/Hosted/UpdateFailureSnapshot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include <sys/stat.h>
#include <sys/utsname.h>

#include "Veltrane/Hosted/BetaIssueSubmissionDraft.h"
#include "Veltrane/Hosted/ClientMetricFailureCode.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Packages/TextDigest.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/UUID.h"
#include "Veltrane/Updates/UpdateVerificationError.h"

namespace veltrane {

namespace {

constexpr std::string_view snapshotsFileName = "UpdateFailureSnapshots.json";
constexpr std::string_view productFolderName = "Veltrane";
constexpr std::string_view attemptContextKey = "UpdateFailureAttempt";
constexpr std::string_view verificationStage = "Verification";

constexpr std::size_t nameLimit = 200;
constexpr std::size_t bundleIdentifierLimit = 256;
constexpr std::size_t versionLimit = 128;
constexpr std::size_t detailLimit = 2000;

constexpr mode_t folderMode = 0700;
constexpr auto fileMode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

std::string cleaned(const std::string& text, std::size_t limit) {
    return cleanedIssueReportText(text, limit);
}

std::optional<std::string> cleanedOptional(const std::optional<std::string>& text,
                                           std::size_t limit) {
    return text ? std::optional(cleanedIssueReportText(*text, limit)) : std::nullopt;
}

struct Document {
    std::int64_t version = UpdateFailureSnapshotStore::documentVersion;
    std::vector<UpdateFailureSnapshot> snapshots;
};

void encodeJSON(JSONWriter& writer, const Document& document) {
    writer.field("version", document.version);
    writer.field("snapshots", document.snapshots);
}

Document decodeJSON(const JSONReader& reader, std::type_identity<Document>) {
    return Document{
        .version = reader.field<std::int64_t>("version"),
        .snapshots = reader.field<std::vector<UpdateFailureSnapshot>>("snapshots"),
    };
}

// Creates the missing folders of `folder` (parents first), each with mode 0700. Folders that exist
// keep their permissions.
bool createFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !createFolders(parent)) {
        return false;
    }
    if (::mkdir(folder.c_str(), folderMode) == 0) {
        return true;
    }
    return errno == EEXIST && std::filesystem::is_directory(folder, error);
}

} // namespace

std::string operatingSystemVersionText() {
    utsname names{};
    if (::uname(&names) != 0) {
        return "Linux";
    }
    return std::string(names.sysname) + " " + names.release;
}

UpdateFailureSnapshotHost UpdateFailureSnapshotHost::current(const MainBundle& bundle) {
    return UpdateFailureSnapshotHost{
        .appVersion = bundle.shortVersionString(),
        .appBuild = bundle.bundleVersion(),
        .operatingSystem = operatingSystemVersionText(),
        .architecture = hostMachineName(),
    };
}

UpdateFailureSnapshot UpdateFailureSnapshot::make(const AppInventoryItem& item,
                                                  ApplicationOperationKind operation,
                                                  const std::optional<std::string>& detail,
                                                  Date now, const UpdateFailureSnapshotHost& host) {
    const std::string title(toRawValue(operation));
    const Date wholeSeconds = std::chrono::floor<std::chrono::seconds>(now);
    return UpdateFailureSnapshot{
        .id = UUID::random().uuidString(),
        .recordedAt = formatISO8601(wholeSeconds, false),
        .installationIdentifier = sha256HexOfText(item.id),
        .applicationName = cleaned(item.name, nameLimit),
        .bundleIdentifier = cleaned(item.bundleIdentifier, bundleIdentifierLimit),
        .installedVersion = cleaned(item.version, versionLimit),
        .installedBuild = cleaned(item.build, versionLimit),
        .offeredVersion = cleanedOptional(item.latestVersion, versionLimit),
        .offeredBuild = cleanedOptional(item.latestBuild, versionLimit),
        .source = std::string(toRawValue(item.source)),
        .updateChannel = std::string(toRawValue(item.updateChannel)),
        .operation = title,
        .appVersion = host.appVersion,
        .appBuild = host.appBuild,
        .operatingSystem = host.operatingSystem,
        .architecture = host.architecture.empty() ? std::string("unknown") : host.architecture,
        .detail = cleanedOptional(detail, detailLimit),
        .failureCode = std::nullopt,
        .durationMilliseconds = std::nullopt,
        .stage = title,
        .executionRoute = std::nullopt,
        .batchID = std::nullopt,
        .batchSize = std::nullopt,
        .commandExitStatus = std::nullopt,
        .observedVersion = std::nullopt,
        .observedBuild = std::nullopt,
    };
}

void encodeJSON(JSONWriter& writer, const UpdateFailureSnapshot& snapshot) {
    writer.field("id", snapshot.id);
    writer.field("recordedAt", snapshot.recordedAt);
    writer.field("installationIdentifier", snapshot.installationIdentifier);
    writer.field("applicationName", snapshot.applicationName);
    writer.field("bundleIdentifier", snapshot.bundleIdentifier);
    writer.field("installedVersion", snapshot.installedVersion);
    writer.field("installedBuild", snapshot.installedBuild);
    writer.field("offeredVersion", snapshot.offeredVersion);
    writer.field("offeredBuild", snapshot.offeredBuild);
    writer.field("source", snapshot.source);
    writer.field("updateChannel", snapshot.updateChannel);
    writer.field("operation", snapshot.operation);
    writer.field("appVersion", snapshot.appVersion);
    writer.field("appBuild", snapshot.appBuild);
    writer.field("operatingSystem", snapshot.operatingSystem);
    writer.field("architecture", snapshot.architecture);
    writer.field("detail", snapshot.detail);
    writer.field("failureCode", snapshot.failureCode);
    writer.field("durationMilliseconds", snapshot.durationMilliseconds);
    writer.field("stage", snapshot.stage);
    writer.field("executionRoute", snapshot.executionRoute);
    writer.field("batchID", snapshot.batchID);
    writer.field("batchSize", snapshot.batchSize);
    writer.field("commandExitStatus", snapshot.commandExitStatus);
    writer.field("observedVersion", snapshot.observedVersion);
    writer.field("observedBuild", snapshot.observedBuild);
}

UpdateFailureSnapshot decodeJSON(const JSONReader& reader,
                                 std::type_identity<UpdateFailureSnapshot>) {
    return UpdateFailureSnapshot{
        .id = reader.field<std::string>("id"),
        .recordedAt = reader.field<std::string>("recordedAt"),
        .installationIdentifier = reader.field<std::string>("installationIdentifier"),
        .applicationName = reader.field<std::string>("applicationName"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .installedVersion = reader.field<std::string>("installedVersion"),
        .installedBuild = reader.field<std::string>("installedBuild"),
        .offeredVersion = reader.optionalField<std::string>("offeredVersion"),
        .offeredBuild = reader.optionalField<std::string>("offeredBuild"),
        .source = reader.field<std::string>("source"),
        .updateChannel = reader.field<std::string>("updateChannel"),
        .operation = reader.field<std::string>("operation"),
        .appVersion = reader.optionalField<std::string>("appVersion"),
        .appBuild = reader.optionalField<std::string>("appBuild"),
        .operatingSystem = reader.field<std::string>("operatingSystem"),
        .architecture = reader.field<std::string>("architecture"),
        .detail = reader.optionalField<std::string>("detail"),
        .failureCode = reader.optionalField<std::string>("failureCode"),
        .durationMilliseconds = reader.optionalField<std::int64_t>("durationMilliseconds"),
        .stage = reader.field<std::string>("stage"),
        .executionRoute = reader.optionalField<std::string>("executionRoute"),
        .batchID = reader.optionalField<std::string>("batchID"),
        .batchSize = reader.optionalField<std::int64_t>("batchSize"),
        .commandExitStatus = reader.optionalField<std::int32_t>("commandExitStatus"),
        .observedVersion = reader.optionalField<std::string>("observedVersion"),
        .observedBuild = reader.optionalField<std::string>("observedBuild"),
    };
}

UpdateFailureAttempt::UpdateFailureAttempt(std::int64_t batchSize)
    : id_(UUID::random().uuidString())
    , batchSize_(batchSize) {}

std::optional<std::string> UpdateFailureAttempt::route() const {
    const std::lock_guard lock(mutex_);
    return route_;
}

void UpdateFailureAttempt::setRoute(std::string route) {
    const std::lock_guard lock(mutex_);
    route_ = std::move(route);
}

std::shared_ptr<UpdateFailureAttempt> UpdateFailureAttempt::current() {
    const auto* attempt =
        TaskContext::current().value<std::shared_ptr<UpdateFailureAttempt>>(attemptContextKey);
    return attempt ? *attempt : nullptr;
}

void UpdateFailureAttempt::bindToContext(TaskContext& context,
                                         std::shared_ptr<UpdateFailureAttempt> attempt) {
    context.setValue(std::string(attemptContextKey), std::move(attempt));
}

std::optional<std::filesystem::path>
UpdateFailureSnapshotStore::defaultFilePath(const UserLibrary& library) {
    const std::filesystem::path support = library.applicationSupport();
    if (support.empty()) {
        return std::nullopt;
    }
    return support / productFolderName / snapshotsFileName;
}

UpdateFailureSnapshotStore::UpdateFailureSnapshotStore(std::optional<std::filesystem::path> fileURL)
    : fileURL_(std::move(fileURL)) {
    if (!fileURL_) {
        return;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(*fileURL_, error);
    if (error || size > maximumFileSize) {
        return;
    }
    try {
        Document document = decodeFromData<Document>(readFileBounded(*fileURL_, maximumFileSize));
        if (document.version != documentVersion) {
            return;
        }
        if (document.snapshots.size() > maximumSnapshots) {
            document.snapshots.resize(maximumSnapshots);
        }
        snapshots_ = std::move(document.snapshots);
    } catch (const Error&) {
        // Unreadable or undecodable: start empty; the next save replaces the file.
    }
}

std::string UpdateFailureSnapshotStore::record(UpdateFailureSnapshot snapshot, Date now) {
    const std::lock_guard lock(mutex_);
    std::string id = snapshot.id;
    snapshots_.insert(snapshots_.begin(), std::move(snapshot));
    pruneLocked(now);
    saveLocked();
    return id;
}

std::vector<UpdateFailureSnapshot> UpdateFailureSnapshotStore::snapshotsForReport(Date now) {
    const std::lock_guard lock(mutex_);
    const std::size_t before = snapshots_.size();
    pruneLocked(now);
    if (snapshots_.size() != before) {
        saveLocked();
    }
    return snapshots_;
}

void UpdateFailureSnapshotStore::enrich(std::string_view snapshotID, const std::exception& error,
                                        std::optional<double> duration,
                                        const AppInventoryItem* observedItem,
                                        const UpdateFailureAttempt* attempt,
                                        std::optional<std::int32_t> exitStatus) {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(snapshots_.begin(), snapshots_.end(),
                                    [&](const auto& entry) { return entry.id == snapshotID; });
    if (found == snapshots_.end()) {
        return;
    }
    UpdateFailureSnapshot& snapshot = *found;
    snapshot.failureCode = clientMetricFailureCode(error);
    if (duration && std::isfinite(*duration) && *duration >= 0) {
        const double milliseconds =
            std::min(*duration * 1000.0, static_cast<double>(maximumDurationMilliseconds));
        snapshot.durationMilliseconds = static_cast<std::int64_t>(milliseconds);
    }
    if (dynamic_cast<const MacAppStoreUpdateVerificationError*>(&error) != nullptr ||
        dynamic_cast<const VendorUpdateVerificationError*>(&error) != nullptr) {
        snapshot.stage = std::string(verificationStage);
    }
    if (attempt != nullptr) {
        snapshot.executionRoute = attempt->route();
        snapshot.batchID = attempt->id();
        snapshot.batchSize = attempt->batchSize();
    } else {
        snapshot.executionRoute.reset();
        snapshot.batchID.reset();
        snapshot.batchSize.reset();
    }
    snapshot.commandExitStatus = exitStatus;
    if (observedItem != nullptr) {
        snapshot.observedVersion = cleaned(observedItem->version, versionLimit);
        snapshot.observedBuild = cleaned(observedItem->build, versionLimit);
    } else {
        snapshot.observedVersion.reset();
        snapshot.observedBuild.reset();
    }
    saveLocked();
}

void UpdateFailureSnapshotStore::pruneLocked(Date now) {
    std::vector<UpdateFailureSnapshot> kept;
    kept.reserve(snapshots_.size());
    for (auto& snapshot : snapshots_) {
        const std::optional<Date> recorded = parseISO8601(snapshot.recordedAt, false);
        if (!recorded || *recorded > now || now - *recorded > retention) {
            continue;
        }
        kept.push_back(std::move(snapshot));
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.recordedAt > b.recordedAt; });
    if (kept.size() > maximumSnapshots) {
        kept.resize(maximumSnapshots);
    }
    snapshots_ = std::move(kept);
}

void UpdateFailureSnapshotStore::saveLocked() const {
    if (!fileURL_) {
        return;
    }
    Data bytes;
    try {
        bytes = encodeToData(Document{documentVersion, snapshots_});
    } catch (const Error&) {
        return;
    }
    if (!createFolders(fileURL_->parent_path())) {
        return;
    }
    try {
        writeFileAtomically(*fileURL_, bytes, fileMode);
    } catch (const Error&) {
        // The previous file stays in place; the list in memory is still authoritative.
    }
}

} // namespace veltrane
