#include "Veltrane/Persistence/ApplicationPersistenceRecords.h"

#include <utility>

#include "Veltrane/Model/ApplicationOperationKind.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

void redact(std::optional<std::string>& text) {
    if (text) {
        text = redactSensitiveText(*text);
    }
}

FetchDescriptor byID(const std::string& id) {
    return FetchDescriptor{.predicates = {{"id", SQLiteValue{id}}}, .fetchLimit = 1};
}

// Whether the operation's notes are worth keeping: it moved, or was about to move, the
// application to another version.
bool capturesReleaseNotes(ApplicationOperationKind operation) {
    return operation == ApplicationOperationKind::download ||
           operation == ApplicationOperationKind::install ||
           operation == ApplicationOperationKind::observedUpdate;
}

// The version and build whose notes an operation keeps: an observed update has already happened,
// so it is the installed one; a download or install is of the offered one.
std::pair<std::string, std::string>
capturedRelease(const ApplicationOperationPersistenceRequest& request) {
    const AppInventoryItem& item = request.application;
    if (request.operation == ApplicationOperationKind::observedUpdate) {
        return {item.version, item.build};
    }
    std::string version = item.version;
    if (request.statisticsMetadata && request.statisticsMetadata->toVersion) {
        version = *request.statisticsMetadata->toVersion;
    } else if (item.latestVersion) {
        version = *item.latestVersion;
    }
    std::string build;
    if (item.latestBuild) {
        build = *item.latestBuild;
    } else if (version == item.version) {
        build = item.build;
    }
    return {std::move(version), std::move(build)};
}

// Fills a capture that has no summary from the newest earlier capture of the same release that
// has one.
void fillFromEarlierCapture(StoredApplicationReleaseNotes& capture, ModelContext& context) {
    const FetchDescriptor descriptor{
        .predicates =
            {
                {"applicationID", SQLiteValue{capture.applicationID}},
                {"bundleIdentifier", SQLiteValue{capture.bundleIdentifier}},
                {"teamIdentifier", SQLiteValue{capture.teamIdentifier}},
                {"version", SQLiteValue{capture.version}},
                {"build", SQLiteValue{capture.build}},
            },
        .sortBy = SortDescriptor{.property = "capturedAt", .ascending = false},
    };
    for (const auto& earlier : context.fetch<StoredApplicationReleaseNotes>(descriptor)) {
        if (earlier.summary) {
            capture.summary = earlier.summary;
            capture.sourceURL = earlier.sourceURL;
            capture.feedURL = earlier.feedURL;
            return;
        }
    }
}

void recordOperation(const ApplicationOperationPersistenceRequest& request, ModelContext& context) {
    if (request.operationRecordID &&
        !context.fetch<StoredApplicationOperationRecord>(byID(*request.operationRecordID))
             .empty()) {
        return;
    }
    const AppInventoryItem& item = request.application;

    std::optional<std::string> detail = request.detail;
    redact(detail);
    auto operation = makeOperationRecord(item, request.operation, request.status, detail,
                                         request.artifactURL, request.createdAt);
    if (request.operationRecordID) {
        operation.id = *request.operationRecordID;
    }
    context.insert(operation);

    if (capturesReleaseNotes(request.operation)) {
        auto [version, build] = capturedRelease(request);
        auto capture = makeReleaseNotesCapture(operation.id, item, std::move(version),
                                               std::move(build), request.createdAt);
        if (!capture.summary) {
            fillFromEarlierCapture(capture, context);
        }
        context.insert(capture);
    }

    if (request.statisticsMetadata) {
        auto statistics =
            makeStatisticsRecord(operation.id, item, request.operation, request.status,
                                 *request.statisticsMetadata, request.createdAt);
        context.insert(statistics);
    }

    if (request.pendingIntentCleanup) {
        removeMatchingPendingInstallRecords(*request.pendingIntentCleanup, false, context);
    }
}

} // namespace

bool upsertApplication(const AppInventoryItem& original, Date seenAt, bool save,
                       ModelContext& context) {
    AppInventoryItem item = original;
    redact(item.updateCheckError);
    redact(item.updateDownloadError);
    redact(item.updateInstallError);

    auto found = context.fetch<StoredApplicationRecord>(byID(item.id));
    if (found.empty()) {
        auto record = makeStoredApplicationRecord(item, seenAt);
        context.insert(record);
    } else {
        StoredApplicationRecord& record = found.front();
        if (matches(record, item)) {
            return false;
        }
        update(record, item, seenAt, true);
        context.update(record);
    }
    if (save) {
        context.save();
    }
    return true;
}

StoredApplicationReleaseNotes makeReleaseNotesCapture(std::string id, const AppInventoryItem& item,
                                                      std::string version, std::string build,
                                                      Date capturedAt) {
    StoredApplicationReleaseNotes capture;
    capture.id = std::move(id);
    capture.applicationID = item.id;
    capture.bundleIdentifier = item.bundleIdentifier;
    capture.teamIdentifier = item.teamIdentifier.value_or("");
    capture.capturedAt = capturedAt;

    std::optional<std::string> offeredVersion = item.latestVersion;
    if (!offeredVersion && item.gaRelease) {
        offeredVersion = item.gaRelease->version;
    }
    std::string offeredBuild;
    if (item.latestBuild) {
        offeredBuild = *item.latestBuild;
    } else if (item.gaRelease && item.gaRelease->build) {
        offeredBuild = *item.gaRelease->build;
    }
    const bool describesOffer =
        offeredVersion && *offeredVersion == version && (build.empty() || build == offeredBuild);
    if (describesOffer) {
        if (item.releaseNotesSummary) {
            std::string summary = text::truncatedToGraphemes(
                text::trimmed(*item.releaseNotesSummary), releaseNotesSummaryCharacterLimit);
            if (!summary.empty()) {
                capture.summary = std::move(summary);
            }
        }
        if (item.releaseNotesURL) {
            capture.sourceURL = item.releaseNotesURL->absoluteString();
        }
    }
    if (item.appcastURL) {
        capture.feedURL = item.appcastURL->absoluteString();
    }
    capture.version = std::move(version);
    capture.build = std::move(build);
    return capture;
}

void insertOperationRecords(const std::vector<ApplicationOperationPersistenceRequest>& requests,
                            bool save, ModelContext& context,
                            std::size_t maxStoredOperationRecords) {
    for (const auto& request : requests) {
        recordOperation(request, context);
    }
    if (maxStoredOperationRecords != unlimitedOperationRecords) {
        (void)pruneOperationRecords(maxStoredOperationRecords, context);
    }
    if (save) {
        context.save();
    }
}

void removeMatchingPendingInstallRecords(const PendingUpdateCompletionIntentCleanup& cleanup,
                                         bool save, ModelContext& context) {
    std::set<std::string> ids;
    for (const auto& statistics : context.fetchAll<StoredApplicationUpdateStatisticsRecord>()) {
        if (cleanup.selects(statistics)) {
            ids.insert(statistics.id);
        }
    }
    (void)deleteOperationRecords(ids, save, context);
}

int deleteOperationRecords(const std::set<std::string>& ids, bool save, ModelContext& context) {
    int deleted = 0;
    for (const auto& record : context.fetchAll<StoredApplicationOperationRecord>()) {
        if (ids.contains(record.id)) {
            context.remove(record);
            ++deleted;
        }
    }
    deleteOperationCompanions(ids, context);
    if (save && deleted > 0) {
        context.save();
    }
    return deleted;
}

void deleteOperationCompanions(const std::set<std::string>& ids, ModelContext& context) {
    if (ids.empty()) {
        return;
    }
    for (const auto& capture : context.fetchAll<StoredApplicationReleaseNotes>()) {
        if (ids.contains(capture.id)) {
            context.remove(capture);
        }
    }
    for (const auto& statistics : context.fetchAll<StoredApplicationUpdateStatisticsRecord>()) {
        if (ids.contains(statistics.id)) {
            context.remove(statistics);
        }
    }
}

int pruneOperationRecords(std::size_t maxStoredOperationRecords, ModelContext& context) {
    const auto records = context.fetch<StoredApplicationOperationRecord>(FetchDescriptor{
        .sortBy = SortDescriptor{.property = "createdAt", .ascending = false},
    });
    if (records.size() <= maxStoredOperationRecords) {
        return 0;
    }
    std::set<std::string> ids;
    int deleted = 0;
    for (std::size_t index = maxStoredOperationRecords; index < records.size(); ++index) {
        context.remove(records[index]);
        ids.insert(records[index].id);
        ++deleted;
    }
    deleteOperationCompanions(ids, context);
    return deleted;
}

int clearOperationHistory(ModelContext& context) {
    int operations = 0;
    bool deletedAny = false;
    for (const auto& record : context.fetchAll<StoredApplicationOperationRecord>()) {
        context.remove(record);
        ++operations;
        deletedAny = true;
    }
    for (const auto& statistics : context.fetchAll<StoredApplicationUpdateStatisticsRecord>()) {
        context.remove(statistics);
        deletedAny = true;
    }
    for (const auto& capture : context.fetchAll<StoredApplicationReleaseNotes>()) {
        context.remove(capture);
        deletedAny = true;
    }
    if (deletedAny) {
        context.save();
    }
    return operations;
}

int clearUpdateStatistics(ModelContext& context) {
    const std::string download{toRawValue(ApplicationOperationKind::download)};
    const std::string install{toRawValue(ApplicationOperationKind::install)};
    std::set<std::string> ids;
    bool deletedAny = false;
    for (const auto& record : context.fetchAll<StoredApplicationOperationRecord>()) {
        if (record.operation == download || record.operation == install) {
            context.remove(record);
            ids.insert(record.id);
            deletedAny = true;
        }
    }
    for (const auto& statistics : context.fetchAll<StoredApplicationUpdateStatisticsRecord>()) {
        context.remove(statistics);
        ids.insert(statistics.id);
        deletedAny = true;
    }
    if (deletedAny) {
        context.save();
    }
    return static_cast<int>(ids.size());
}

std::map<std::string, std::vector<StoredApplicationUpdateStatisticsRecord>>
statisticsRecordsByApplication(
    const std::vector<StoredApplicationUpdateStatisticsRecord>& records) {
    std::map<std::string, std::vector<StoredApplicationUpdateStatisticsRecord>> grouped;
    for (const auto& record : records) {
        grouped[record.applicationID].push_back(record);
    }
    return grouped;
}

} // namespace veltrane
