#include "Veltrane/Model/CoverageUnavailableContext.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const CoverageUnavailableContext& context) {
    writer.field("reason", context.reason);
    writer.field("systemVersion", context.systemVersion);
    writer.field("architecture", context.architecture);
}

CoverageUnavailableContext decodeJSON(const JSONReader& reader,
                                      std::type_identity<CoverageUnavailableContext>) {
    return {
        .reason = reader.field<std::string>("reason"),
        .systemVersion = reader.field<std::string>("systemVersion"),
        .architecture = reader.field<std::string>("architecture"),
    };
}

} // namespace veltrane
