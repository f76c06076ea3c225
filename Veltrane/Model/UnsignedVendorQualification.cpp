#include "Veltrane/Model/UnsignedVendorQualification.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const UnsignedVendorQualification& qualification) {
    writer.field("schemaVersion", qualification.schemaVersion);
    writer.field("bundleIdentifier", qualification.bundleIdentifier);
    writer.field("version", qualification.version);
    writer.field("nativeVersion", qualification.nativeVersion);
    writer.field("build", qualification.build);
    writer.field("downloadURL", qualification.downloadURL);
    writer.field("sha256", qualification.sha256);
    writer.field("minimumSystemVersion", qualification.minimumSystemVersion);
    writer.field("sourceHost", qualification.sourceHost);
    writer.field("checkedAt", qualification.checkedAt);
}

UnsignedVendorQualification decodeJSON(const JSONReader& reader,
                                       std::type_identity<UnsignedVendorQualification>) {
    return {
        .schemaVersion = reader.field<std::int64_t>("schemaVersion"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .version = reader.field<std::string>("version"),
        .nativeVersion = reader.field<std::string>("nativeVersion"),
        .build = reader.field<std::string>("build"),
        .downloadURL = reader.field<URL>("downloadURL"),
        .sha256 = reader.field<std::string>("sha256"),
        .minimumSystemVersion = reader.field<std::string>("minimumSystemVersion"),
        .sourceHost = reader.field<std::string>("sourceHost"),
        .checkedAt = reader.field<std::string>("checkedAt"),
    };
}

} // namespace veltrane
