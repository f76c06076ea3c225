#include "Veltrane/Model/VSCodeExtensionScope.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const VSCodeExtensionScope& scope) {
    writer.field("extensionsPath", scope.extensionsPath);
    writer.field("userDataPath", scope.userDataPath);
    writer.field("profileName", scope.profileName);
    writer.field("preRelease", scope.preRelease);
    writer.field("pinned", scope.pinned);
}

VSCodeExtensionScope decodeJSON(const JSONReader& reader,
                                std::type_identity<VSCodeExtensionScope>) {
    return {
        .extensionsPath = reader.field<std::string>("extensionsPath"),
        .userDataPath = reader.field<std::string>("userDataPath"),
        .profileName = reader.optionalField<std::string>("profileName"),
        .preRelease = reader.field<bool>("preRelease"),
        .pinned = reader.field<bool>("pinned"),
    };
}

} // namespace veltrane
