#include "Veltrane/Model/ReviewedReleaseIdentity.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const ReviewedReleaseIdentity& identity) {
    writer.field("codeDirectoryHash", identity.codeDirectoryHash);
    writer.field("releaseVersion", identity.releaseVersion);
    writer.field("bundleVersion", identity.bundleVersion);
    writer.field("bundleBuild", identity.bundleBuild);
    writer.field("teamIdentifier", identity.teamIdentifier);
}

ReviewedReleaseIdentity decodeJSON(const JSONReader& reader,
                                   std::type_identity<ReviewedReleaseIdentity>) {
    return {
        .codeDirectoryHash = reader.field<std::string>("codeDirectoryHash"),
        .releaseVersion = reader.field<std::string>("releaseVersion"),
        .bundleVersion = reader.field<std::string>("bundleVersion"),
        .bundleBuild = reader.field<std::string>("bundleBuild"),
        .teamIdentifier = reader.optionalField<std::string>("teamIdentifier"),
    };
}

void encodeJSON(JSONWriter& writer, const ReviewedReleaseIdentityPolicy& policy) {
    writer.field("bundleIdentifier", policy.bundleIdentifier);
    writer.field("repository", policy.repository);
    writer.field("repositoryID", policy.repositoryID);
    writer.field("allowedPreviousTeamIdentifier", policy.allowedPreviousTeamIdentifier);
    writer.field("targetReleaseVersion", policy.targetReleaseVersion);
    writer.field("targetBundleVersion", policy.targetBundleVersion);
    writer.field("targetBundleBuild", policy.targetBundleBuild);
    writer.field("targetArchiveSHA256", policy.targetArchiveSHA256);
    writer.field("targetDownloadURL", policy.targetDownloadURL);
    writer.field("releases", policy.releases);
}

ReviewedReleaseIdentityPolicy decodeJSON(const JSONReader& reader,
                                         std::type_identity<ReviewedReleaseIdentityPolicy>) {
    return {
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .repository = reader.field<std::string>("repository"),
        .repositoryID = reader.field<std::int64_t>("repositoryID"),
        .allowedPreviousTeamIdentifier =
            reader.optionalField<std::string>("allowedPreviousTeamIdentifier"),
        .targetReleaseVersion = reader.field<std::string>("targetReleaseVersion"),
        .targetBundleVersion = reader.field<std::string>("targetBundleVersion"),
        .targetBundleBuild = reader.field<std::string>("targetBundleBuild"),
        .targetArchiveSHA256 = reader.field<std::string>("targetArchiveSHA256"),
        .targetDownloadURL = reader.field<URL>("targetDownloadURL"),
        .releases = reader.field<std::vector<ReviewedReleaseIdentity>>("releases"),
    };
}

} // namespace veltrane
