#include "Veltrane/Model/AndroidStudioComponentIdentity.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const AndroidStudioComponentIdentity& identity) {
    writer.field("kind", identity.kind);
    writer.field("packageID", identity.packageID);
    writer.field("installedPath", identity.installedPath);
    writer.field("parentPath", identity.parentPath);
    writer.field("parentBuild", identity.parentBuild);
    writer.field("repositoryURLs", identity.repositoryURLs);
    writer.field("installation", identity.installation);
}

AndroidStudioComponentIdentity decodeJSON(const JSONReader& reader,
                                          std::type_identity<AndroidStudioComponentIdentity>) {
    return {
        .kind = reader.field<AndroidStudioComponentIdentity::Kind>("kind"),
        .packageID = reader.field<std::string>("packageID"),
        .installedPath = reader.field<std::string>("installedPath"),
        .parentPath = reader.field<std::string>("parentPath"),
        .parentBuild = reader.field<std::string>("parentBuild"),
        .repositoryURLs = reader.field<std::vector<std::string>>("repositoryURLs"),
        .installation =
            reader.optionalField<AndroidStudioComponentInstallationPolicy>("installation"),
    };
}

} // namespace veltrane
