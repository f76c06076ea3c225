#include "Veltrane/Model/CatalogEvidenceOrigin.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const CatalogEvidenceOrigin& origin) {
    writer.field("providerIdentifiers", origin.providerIdentifiers);
    writer.field("path", origin.path);
    writer.field("bundleIdentifier", origin.bundleIdentifier);
    writer.field("version", origin.version);
    writer.field("build", origin.build);
    writer.field("source", origin.source);
    writer.field("teamIdentifier", origin.teamIdentifier);
    writer.field("signingStatus", origin.signingStatus);
    writer.field("architectures", origin.architectures);
}

CatalogEvidenceOrigin decodeJSON(const JSONReader& reader,
                                 std::type_identity<CatalogEvidenceOrigin>) {
    return {
        .providerIdentifiers = reader.field<std::set<std::string>>("providerIdentifiers"),
        .path = reader.field<std::string>("path"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .version = reader.field<std::string>("version"),
        .build = reader.field<std::string>("build"),
        .source = reader.field<std::string>("source"),
        .teamIdentifier = reader.optionalField<std::string>("teamIdentifier"),
        .signingStatus = reader.field<std::string>("signingStatus"),
        .architectures = reader.field<std::set<std::string>>("architectures"),
    };
}

} // namespace veltrane
