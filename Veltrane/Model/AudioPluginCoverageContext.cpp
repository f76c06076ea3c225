#include "Veltrane/Model/AudioPluginCoverageContext.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const AudioPluginCoverageContext& context) {
    writer.field("productID", context.productID);
    writer.field("variants", context.variants);
    writer.field("missingVariantIDs", context.missingVariantIDs);
    writer.field("checkedAt", context.checkedAt);
    writer.field("supportedVariantIDs", context.supportedVariantIDs);
}

AudioPluginCoverageContext decodeJSON(const JSONReader& reader,
                                      std::type_identity<AudioPluginCoverageContext>) {
    return {
        .productID = reader.field<std::string>("productID"),
        .variants = reader.field<std::vector<AudioPluginVariant>>("variants"),
        .missingVariantIDs = reader.field<std::set<std::string>>("missingVariantIDs"),
        .checkedAt = reader.field<Date>("checkedAt"),
        .supportedVariantIDs = reader.field<std::set<std::string>>("supportedVariantIDs"),
    };
}

} // namespace veltrane
