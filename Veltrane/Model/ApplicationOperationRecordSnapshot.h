#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

// A field-by-field copy of one stored operation record (a scan, check, download, install, backup
// or restore of an item), passed around in place of the stored object. `operation` and `status`
// stay texts: a record written by another build may hold a text this build has no case for, and
// it is still a valid record.
struct ApplicationOperationRecordSnapshot {
    // Shared with the statistics record and the release notes of the same operation.
    std::string id;
    // The inventory item's identity key.
    std::string applicationID;
    std::string bundleIdentifier;
    // The item's display name when the operation was recorded.
    std::string applicationName;
    // An operation-kind raw value, such as "Install".
    std::string operation;
    // An operation-status raw value, such as "Succeeded".
    std::string status;
    // A message about the outcome, already redacted of secrets when it was stored.
    std::optional<std::string> detail;
    // The path of the downloaded or installed file, the backup or another artifact.
    std::optional<std::string> artifactPath;
    Date createdAt;

    bool operator==(const ApplicationOperationRecordSnapshot&) const = default;
};

void encodeJSON(JSONWriter& writer, const ApplicationOperationRecordSnapshot& record);
[[nodiscard]] ApplicationOperationRecordSnapshot
decodeJSON(const JSONReader& reader, std::type_identity<ApplicationOperationRecordSnapshot>);

} // namespace veltrane

template <>
struct std::hash<veltrane::ApplicationOperationRecordSnapshot> {
    std::size_t operator()(const veltrane::ApplicationOperationRecordSnapshot& r) const {
        return veltrane::hashFields(r.id, r.applicationID, r.bundleIdentifier, r.applicationName,
                                    r.operation, r.status, r.detail, r.artifactPath, r.createdAt);
    }
};
