#include "Veltrane/Model/UpdatePublisherIdentity.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const UpdatePublisherIdentity& identity) {
    writer.field("bundleIdentifier", identity.bundleIdentifier);
    writer.field("teamIdentifier", identity.teamIdentifier);
    writer.field("githubRepositoryID", identity.githubRepositoryID);
    writer.field("githubRepositoryFullName", identity.githubRepositoryFullName);
}

UpdatePublisherIdentity decodeJSON(const JSONReader& reader,
                                   std::type_identity<UpdatePublisherIdentity>) {
    return {
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .teamIdentifier = reader.field<std::string>("teamIdentifier"),
        .githubRepositoryID = reader.field<std::int64_t>("githubRepositoryID"),
        .githubRepositoryFullName = reader.field<std::string>("githubRepositoryFullName"),
    };
}

} // namespace veltrane
