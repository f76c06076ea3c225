#include "Veltrane/Vendors/AndroidStudio/AndroidStudioComponentSources.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const AndroidStudioComponentSources& sources) {
    writer.field("schemaVersion", sources.schemaVersion);
    writer.field("sdkRepositoryURLs", sources.sdkRepositoryURLs);
    writer.field("pluginRepositoryURL", sources.pluginRepositoryURL);
    writer.field("reviewedAt", sources.reviewedAt);
    writer.field("installation", sources.installation);
}

AndroidStudioComponentSources decodeJSON(const JSONReader& reader,
                                         std::type_identity<AndroidStudioComponentSources>) {
    return {
        .schemaVersion = reader.field<std::int64_t>("schemaVersion"),
        .sdkRepositoryURLs = reader.field<std::vector<std::string>>("sdkRepositoryURLs"),
        .pluginRepositoryURL = reader.field<std::string>("pluginRepositoryURL"),
        .reviewedAt = reader.field<std::string>("reviewedAt"),
        .installation =
            reader.optionalField<AndroidStudioComponentInstallationPolicy>("installation"),
    };
}

} // namespace veltrane
