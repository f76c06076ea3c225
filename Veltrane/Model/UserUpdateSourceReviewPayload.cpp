#include "Veltrane/Model/UserUpdateSourceReviewPayload.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const UserUpdateSourceReviewPayload& payload) {
    writer.field("kind", payload.kind);
    writer.field("value", payload.value);
    writer.field("applicationName", payload.applicationName);
    writer.field("bundleIdentifier", payload.bundleIdentifier);
    writer.field("installedVersion", payload.installedVersion);
    writer.field("submittedAt", payload.submittedAt);
}

UserUpdateSourceReviewPayload decodeJSON(const JSONReader& reader,
                                         std::type_identity<UserUpdateSourceReviewPayload>) {
    return {
        .kind = reader.field<UserUpdateSourceKind>("kind"),
        .value = reader.field<std::string>("value"),
        .applicationName = reader.optionalField<std::string>("applicationName"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .installedVersion = reader.optionalField<std::string>("installedVersion"),
        .submittedAt = reader.field<Date>("submittedAt"),
    };
}

} // namespace veltrane
