#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"

#include <utility>

#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

bool PendingUpdateCompletionIntentCleanup::selects(
    const StoredApplicationUpdateStatisticsRecord& record) const {
    return record.operation == toRawValue(ApplicationOperationKind::install) &&
           record.status == toRawValue(ApplicationOperationStatus::pending) &&
           record.completionKind ==
               toRawValue(ApplicationUpdateStatisticsCompletionKind::pending) &&
           text::equalsIgnoringCase(record.bundleIdentifier, bundleIdentifier) &&
           (allowsUniqueBundleIdentifierFallback || record.applicationID == applicationID) &&
           record.createdAt <= createdBeforeOrAt;
}

StoredApplicationOperationRecord
makeOperationRecord(const AppInventoryItem& application, ApplicationOperationKind operation,
                    ApplicationOperationStatus status, const std::optional<std::string>& detail,
                    const std::optional<URL>& artifactURL, Date createdAt) {
    StoredApplicationOperationRecord record;
    record.id = UUID::random().uuidString();
    record.applicationID = application.id;
    record.bundleIdentifier = application.bundleIdentifier;
    record.applicationName = application.name;
    record.operation = std::string(toRawValue(operation));
    record.status = std::string(toRawValue(status));
    record.detail = detail;
    if (artifactURL) {
        record.artifactPath = artifactURL->path();
    }
    record.createdAt = createdAt;
    return record;
}

StoredApplicationOperationRecord
makeOperationRecord(const ApplicationOperationRecordSnapshot& snapshot) {
    StoredApplicationOperationRecord record;
    record.id = snapshot.id;
    record.applicationID = snapshot.applicationID;
    record.bundleIdentifier = snapshot.bundleIdentifier;
    record.applicationName = snapshot.applicationName;
    record.operation = snapshot.operation;
    record.status = snapshot.status;
    record.detail = snapshot.detail;
    record.artifactPath = snapshot.artifactPath;
    record.createdAt = snapshot.createdAt;
    return record;
}

ApplicationOperationRecordSnapshot
makeOperationRecordSnapshot(const StoredApplicationOperationRecord& record) {
    return {
        .id = record.id,
        .applicationID = record.applicationID,
        .bundleIdentifier = record.bundleIdentifier,
        .applicationName = record.applicationName,
        .operation = record.operation,
        .status = record.status,
        .detail = record.detail,
        .artifactPath = record.artifactPath,
        .createdAt = record.createdAt,
    };
}

StoredApplicationUpdateStatisticsRecord
makeStatisticsRecord(std::string id, const AppInventoryItem& application,
                     ApplicationOperationKind operation, ApplicationOperationStatus status,
                     const ApplicationUpdateStatisticsMetadata& metadata, Date createdAt) {
    StoredApplicationUpdateStatisticsRecord record;
    record.id = std::move(id);
    record.applicationID = application.id;
    record.bundleIdentifier = application.bundleIdentifier;
    record.applicationName = application.name;
    record.operation = std::string(toRawValue(operation));
    record.status = std::string(toRawValue(status));
    record.completionKind = std::string(toRawValue(metadata.completionKind));
    record.fromVersion = metadata.fromVersion;
    record.toVersion = metadata.toVersion;
    record.source = std::string(toRawValue(application.source));
    record.updateChannel = std::string(toRawValue(application.updateChannel));
    record.downloadedBytes = metadata.downloadedBytes;
    record.createdAt = createdAt;
    return record;
}

StoredApplicationUpdateStatisticsRecord
makeStatisticsRecord(const ApplicationUpdateStatisticsRecordSnapshot& snapshot) {
    StoredApplicationUpdateStatisticsRecord record;
    record.id = snapshot.id;
    record.applicationID = snapshot.applicationID;
    record.bundleIdentifier = snapshot.bundleIdentifier;
    record.applicationName = snapshot.applicationName;
    record.operation = snapshot.operation;
    record.status = snapshot.status;
    record.completionKind = snapshot.completionKind;
    record.fromVersion = snapshot.fromVersion;
    record.toVersion = snapshot.toVersion;
    record.source = snapshot.source;
    record.updateChannel = snapshot.updateChannel;
    record.downloadedBytes = snapshot.downloadedBytes;
    record.createdAt = snapshot.createdAt;
    return record;
}

ApplicationUpdateStatisticsRecordSnapshot
makeStatisticsRecordSnapshot(const StoredApplicationUpdateStatisticsRecord& record) {
    return {
        .id = record.id,
        .applicationID = record.applicationID,
        .bundleIdentifier = record.bundleIdentifier,
        .applicationName = record.applicationName,
        .operation = record.operation,
        .status = record.status,
        .completionKind = record.completionKind,
        .fromVersion = record.fromVersion,
        .toVersion = record.toVersion,
        .source = record.source,
        .updateChannel = record.updateChannel,
        .downloadedBytes = record.downloadedBytes,
        .createdAt = record.createdAt,
    };
}

} // namespace veltrane
