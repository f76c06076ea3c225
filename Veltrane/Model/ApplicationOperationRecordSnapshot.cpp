#include "Veltrane/Model/ApplicationOperationRecordSnapshot.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const ApplicationOperationRecordSnapshot& record) {
    writer.field("id", record.id);
    writer.field("applicationID", record.applicationID);
    writer.field("bundleIdentifier", record.bundleIdentifier);
    writer.field("applicationName", record.applicationName);
    writer.field("operation", record.operation);
    writer.field("status", record.status);
    writer.field("detail", record.detail);
    writer.field("artifactPath", record.artifactPath);
    writer.field("createdAt", record.createdAt);
}

ApplicationOperationRecordSnapshot
decodeJSON(const JSONReader& reader, std::type_identity<ApplicationOperationRecordSnapshot>) {
    return {
        .id = reader.field<std::string>("id"),
        .applicationID = reader.field<std::string>("applicationID"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .applicationName = reader.field<std::string>("applicationName"),
        .operation = reader.field<std::string>("operation"),
        .status = reader.field<std::string>("status"),
        .detail = reader.optionalField<std::string>("detail"),
        .artifactPath = reader.optionalField<std::string>("artifactPath"),
        .createdAt = reader.field<Date>("createdAt"),
    };
}

} // namespace veltrane
