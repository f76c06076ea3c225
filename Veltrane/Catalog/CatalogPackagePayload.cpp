#include "Veltrane/Catalog/CatalogPackagePayload.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const CatalogPackagePayload& payload) {
    writer.field("schemaVersion", payload.schemaVersion);
    writer.field("publisherAuthority", payload.publisherAuthority);
    writer.field("teamIdentifier", payload.teamIdentifier);
    writer.field("bundleIdentifier", payload.bundleIdentifier);
    writer.field("installedPath", payload.installedPath);
    writer.field("packageReceiptIdentifier", payload.packageReceiptIdentifier);
    writer.field("packageIdentifier", payload.packageIdentifier);
    writer.field("payloadPath", payload.payloadPath);
    writer.field("versionAxis", payload.versionAxis);
    writer.field("version", payload.version);
    writer.field("build", payload.build);
    writer.field("checkedAt", payload.checkedAt);
    writer.field("artifactURL", payload.artifactURL);
    writer.field("artifactSHA256", payload.artifactSHA256);
}

CatalogPackagePayload decodeJSON(const JSONReader& reader,
                                 std::type_identity<CatalogPackagePayload>) {
    return {
        .schemaVersion = reader.field<std::int64_t>("schemaVersion"),
        .publisherAuthority = reader.field<std::string>("publisherAuthority"),
        .teamIdentifier = reader.optionalField<std::string>("teamIdentifier"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .installedPath = reader.field<std::string>("installedPath"),
        .packageReceiptIdentifier = reader.optionalField<std::string>("packageReceiptIdentifier"),
        .packageIdentifier = reader.field<std::string>("packageIdentifier"),
        .payloadPath = reader.field<std::string>("payloadPath"),
        .versionAxis = reader.field<std::string>("versionAxis"),
        .version = reader.field<std::string>("version"),
        .build = reader.field<std::string>("build"),
        .checkedAt = reader.field<std::string>("checkedAt"),
        .artifactURL = reader.field<std::string>("artifactURL"),
        .artifactSHA256 = reader.field<std::string>("artifactSHA256"),
    };
}

} // namespace veltrane
