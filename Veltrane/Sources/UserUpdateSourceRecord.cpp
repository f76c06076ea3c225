#include "Veltrane/Sources/UserUpdateSourceRecord.h"

namespace veltrane {

std::string UserUpdateSourceRecord::id() const {
    return applicationID + "|" + std::string(toRawValue(kind));
}

void encodeJSON(JSONWriter& writer, const UserUpdateSourceRecord& record) {
    writer.field("applicationID", record.applicationID);
    writer.field("bundleIdentifier", record.bundleIdentifier);
    writer.field("applicationName", record.applicationName);
    writer.field("installedVersion", record.installedVersion);
    writer.field("kind", record.kind);
    writer.field("value", record.value);
    writer.field("createdAt", record.createdAt);
    writer.field("updatedAt", record.updatedAt);
    writer.field("submittedForReviewAt", record.submittedForReviewAt);
}

UserUpdateSourceRecord decodeJSON(const JSONReader& reader,
                                  std::type_identity<UserUpdateSourceRecord>) {
    return {
        .applicationID = reader.field<std::string>("applicationID"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .applicationName = reader.optionalField<std::string>("applicationName"),
        .installedVersion = reader.optionalField<std::string>("installedVersion"),
        .kind = reader.field<UserUpdateSourceKind>("kind"),
        .value = reader.field<std::string>("value"),
        .createdAt = reader.field<Date>("createdAt"),
        .updatedAt = reader.field<Date>("updatedAt"),
        .submittedForReviewAt = reader.optionalField<Date>("submittedForReviewAt"),
    };
}

} // namespace veltrane
