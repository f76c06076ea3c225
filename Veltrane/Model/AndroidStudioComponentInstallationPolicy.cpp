#include "Veltrane/Model/AndroidStudioComponentInstallationPolicy.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const AndroidStudioComponentInstallationPolicy& policy) {
    writer.field("sdk", policy.sdk);
    writer.field("plugins", policy.plugins);
}

AndroidStudioComponentInstallationPolicy
decodeJSON(const JSONReader& reader, std::type_identity<AndroidStudioComponentInstallationPolicy>) {
    return {
        .sdk = reader.optionalField<std::string>("sdk"),
        .plugins = reader.optionalField<std::string>("plugins"),
    };
}

} // namespace veltrane
