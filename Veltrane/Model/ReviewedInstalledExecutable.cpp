#include "Veltrane/Model/ReviewedInstalledExecutable.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const ReviewedInstalledExecutable& executable) {
    writer.field("codeDirectoryHash", executable.codeDirectoryHash);
    writer.field("version", executable.version);
    writer.field("build", executable.build);
}

ReviewedInstalledExecutable decodeJSON(const JSONReader& reader,
                                       std::type_identity<ReviewedInstalledExecutable>) {
    return {
        .codeDirectoryHash = reader.field<std::string>("codeDirectoryHash"),
        .version = reader.field<std::string>("version"),
        .build = reader.field<std::string>("build"),
    };
}

} // namespace veltrane
