#include "Veltrane/Model/EdenForgejoInstallPolicy.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const EdenForgejoInstallPolicy& policy) {
    writer.field("host", policy.host);
    writer.field("repository", policy.repository);
    writer.field("repositoryID", policy.repositoryID);
    writer.field("releaseURL", policy.releaseURL);
    writer.field("downloadURL", policy.downloadURL);
    writer.field("sha256", policy.sha256);
    writer.field("size", policy.size);
    writer.field("version", policy.version);
    writer.field("build", policy.build);
    writer.field("targetCodeDirectoryHash", policy.targetCodeDirectoryHash);
    writer.field("minimumSystemVersion", policy.minimumSystemVersion);
    writer.field("archiveExtension", policy.archiveExtension);
    writer.field("releases", policy.releases);
}

EdenForgejoInstallPolicy decodeJSON(const JSONReader& reader,
                                    std::type_identity<EdenForgejoInstallPolicy>) {
    return {
        .host = reader.field<std::string>("host"),
        .repository = reader.field<std::string>("repository"),
        .repositoryID = reader.field<std::int64_t>("repositoryID"),
        .releaseURL = reader.field<URL>("releaseURL"),
        .downloadURL = reader.field<URL>("downloadURL"),
        .sha256 = reader.field<std::string>("sha256"),
        .size = reader.field<std::int64_t>("size"),
        .version = reader.field<std::string>("version"),
        .build = reader.field<std::string>("build"),
        .targetCodeDirectoryHash = reader.field<std::string>("targetCodeDirectoryHash"),
        .minimumSystemVersion = reader.field<std::string>("minimumSystemVersion"),
        .archiveExtension = reader.optionalField<std::string>("archiveExtension"),
        .releases = reader.field<std::vector<ReviewedInstalledExecutable>>("releases"),
    };
}

} // namespace veltrane
