#pragma once

// The values that go with the operation and statistics records: the statistics facts of one
// event, the request by which other areas ask for one operation to be recorded, the cleanup of
// pending install intents, the statistics snapshot, and the functions that make records from
// items and snapshots. Plain values, safe to hand between threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ApplicationOperationKind.h"
#include "Veltrane/Model/ApplicationOperationRecordSnapshot.h"
#include "Veltrane/Persistence/StoredRecords.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// What one update event adds to the usage statistics.
struct ApplicationUpdateStatisticsMetadata {
    ApplicationUpdateStatisticsCompletionKind completionKind =
        ApplicationUpdateStatisticsCompletionKind::pending;
    std::optional<std::string> fromVersion{};
    std::optional<std::string> toVersion{};
    std::optional<std::int64_t> downloadedBytes{};

    bool operator==(const ApplicationUpdateStatisticsMetadata&) const = default;
};

// Selects the pending install intents of one item: statistics records of an "Install" that is
// "Pending" with completion kind "pending", of the same bundle identifier ignoring case, of the
// same application (of any when the fallback is allowed), created no later than
// `createdBeforeOrAt`.
struct PendingUpdateCompletionIntentCleanup {
    std::string applicationID{};
    std::string bundleIdentifier{};
    bool allowsUniqueBundleIdentifierFallback = false;
    Date createdBeforeOrAt{};

    bool operator==(const PendingUpdateCompletionIntentCleanup&) const = default;

    [[nodiscard]] bool selects(const StoredApplicationUpdateStatisticsRecord& record) const;
};

// A request to record one operation of one item. When an operation record with
// `operationRecordID` is already stored the writer skips the whole request.
struct ApplicationOperationPersistenceRequest {
    std::optional<std::string> operationRecordID{};
    AppInventoryItem application{};
    ApplicationOperationKind operation = ApplicationOperationKind::scan;
    ApplicationOperationStatus status = ApplicationOperationStatus::succeeded;
    std::optional<std::string> detail{};
    std::optional<URL> artifactURL{};
    std::optional<ApplicationUpdateStatisticsMetadata> statisticsMetadata{};
    std::optional<PendingUpdateCompletionIntentCleanup> pendingIntentCleanup{};
    Date createdAt{};

    bool operator==(const ApplicationOperationPersistenceRequest&) const = default;
};

// A field-by-field copy of one statistics record. The enumerations stay texts, so a record
// written by another build keeps a text this build has no case for.
struct ApplicationUpdateStatisticsRecordSnapshot {
    std::string id{};
    std::string applicationID{};
    std::string bundleIdentifier{};
    std::string applicationName{};
    std::string operation{};
    std::string status{};
    std::string completionKind{};
    std::optional<std::string> fromVersion{};
    std::optional<std::string> toVersion{};
    std::string source{};
    std::string updateChannel{};
    std::optional<std::int64_t> downloadedBytes{};
    Date createdAt{};

    bool operator==(const ApplicationUpdateStatisticsRecordSnapshot&) const = default;
};

// A new operation record with a fresh upper-case UUID `id`; `detail` is stored as given and
// `artifactPath` is the URL's file-system path.
[[nodiscard]] StoredApplicationOperationRecord
makeOperationRecord(const AppInventoryItem& application, ApplicationOperationKind operation,
                    ApplicationOperationStatus status, const std::optional<std::string>& detail,
                    const std::optional<URL>& artifactURL, Date createdAt);
[[nodiscard]] StoredApplicationOperationRecord
makeOperationRecord(const ApplicationOperationRecordSnapshot& snapshot);
[[nodiscard]] ApplicationOperationRecordSnapshot
makeOperationRecordSnapshot(const StoredApplicationOperationRecord& record);

// A new statistics record with the given `id`; source and channel as their stored texts.
[[nodiscard]] StoredApplicationUpdateStatisticsRecord
makeStatisticsRecord(std::string id, const AppInventoryItem& application,
                     ApplicationOperationKind operation, ApplicationOperationStatus status,
                     const ApplicationUpdateStatisticsMetadata& metadata, Date createdAt);
// Checks and refuses nothing.
[[nodiscard]] StoredApplicationUpdateStatisticsRecord
makeStatisticsRecord(const ApplicationUpdateStatisticsRecordSnapshot& snapshot);
[[nodiscard]] ApplicationUpdateStatisticsRecordSnapshot
makeStatisticsRecordSnapshot(const StoredApplicationUpdateStatisticsRecord& record);

} // namespace veltrane

template <>
struct std::hash<veltrane::ApplicationUpdateStatisticsMetadata> {
    std::size_t operator()(const veltrane::ApplicationUpdateStatisticsMetadata& m) const {
        return veltrane::hashFields(m.completionKind, m.fromVersion, m.toVersion,
                                    m.downloadedBytes);
    }
};

template <>
struct std::hash<veltrane::PendingUpdateCompletionIntentCleanup> {
    std::size_t operator()(const veltrane::PendingUpdateCompletionIntentCleanup& c) const {
        return veltrane::hashFields(c.applicationID, c.bundleIdentifier,
                                    c.allowsUniqueBundleIdentifierFallback, c.createdBeforeOrAt);
    }
};

template <>
struct std::hash<veltrane::ApplicationUpdateStatisticsRecordSnapshot> {
    std::size_t operator()(const veltrane::ApplicationUpdateStatisticsRecordSnapshot& s) const {
        return veltrane::hashFields(s.id, s.applicationID, s.bundleIdentifier, s.applicationName,
                                    s.operation, s.status, s.completionKind, s.fromVersion,
                                    s.toVersion, s.source, s.updateChannel, s.downloadedBytes,
                                    s.createdAt);
    }
};
