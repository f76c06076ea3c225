#include "Veltrane/Model/BlackmagicRelease.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const BlackmagicRelease& release) {
    writer.field("releaseId", release.releaseId);
    writer.field("downloadId", release.downloadId);
    writer.field("major", release.major);
    writer.field("minor", release.minor);
    writer.field("releaseNum", release.releaseNum);
    writer.field("build", release.build);
    writer.field("beta", release.beta);
}

BlackmagicRelease decodeJSON(const JSONReader& reader, std::type_identity<BlackmagicRelease>) {
    return {
        .releaseId = reader.field<std::string>("releaseId"),
        .downloadId = reader.field<std::string>("downloadId"),
        .major = reader.field<std::int64_t>("major"),
        .minor = reader.field<std::int64_t>("minor"),
        .releaseNum = reader.field<std::int64_t>("releaseNum"),
        .build = reader.optionalField<std::int64_t>("build"),
        .beta = reader.optionalField<std::int64_t>("beta"),
    };
}

} // namespace veltrane
