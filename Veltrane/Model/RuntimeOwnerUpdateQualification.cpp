#include "Veltrane/Model/RuntimeOwnerUpdateQualification.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const RuntimeOwnerUpdateQualification& qualification) {
    writer.field("schemaVersion", qualification.schemaVersion);
    writer.field("bundleIdentifier", qualification.bundleIdentifier);
    writer.field("teamIdentifier", qualification.teamIdentifier);
    writer.field("version", qualification.version);
    writer.field("nativeVersion", qualification.nativeVersion);
    writer.field("build", qualification.build);
    writer.field("downloadURL", qualification.downloadURL);
    writer.field("sha256", qualification.sha256);
    writer.field("minimumSystemVersion", qualification.minimumSystemVersion);
    writer.field("maximumSystemVersionExclusive", qualification.maximumSystemVersionExclusive);
    writer.field("checkedAt", qualification.checkedAt);
}

RuntimeOwnerUpdateQualification decodeJSON(const JSONReader& reader,
                                           std::type_identity<RuntimeOwnerUpdateQualification>) {
    return {
        .schemaVersion = reader.field<std::int64_t>("schemaVersion"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .teamIdentifier = reader.field<std::string>("teamIdentifier"),
        .version = reader.field<std::string>("version"),
        .nativeVersion = reader.field<std::string>("nativeVersion"),
        .build = reader.field<std::string>("build"),
        .downloadURL = reader.field<URL>("downloadURL"),
        .sha256 = reader.field<std::string>("sha256"),
        .minimumSystemVersion = reader.field<std::string>("minimumSystemVersion"),
        .maximumSystemVersionExclusive =
            reader.optionalField<std::string>("maximumSystemVersionExclusive"),
        .checkedAt = reader.field<std::string>("checkedAt"),
    };
}

} // namespace veltrane
