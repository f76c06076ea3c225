#include "Veltrane/Model/HomebrewTapTrustRequirement.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const HomebrewTapTrustRequirement& requirement) {
    writer.field("kind", requirement.kind);
    writer.field("fullyQualifiedName", requirement.fullyQualifiedName);
    writer.field("tapName", requirement.tapName);
}

HomebrewTapTrustRequirement decodeJSON(const JSONReader& reader,
                                       std::type_identity<HomebrewTapTrustRequirement>) {
    return {
        .kind = reader.field<HomebrewTapItemKind>("kind"),
        .fullyQualifiedName = reader.field<std::string>("fullyQualifiedName"),
        .tapName = reader.field<std::string>("tapName"),
    };
}

} // namespace veltrane
