#include "Veltrane/Model/AudioPluginVariant.h"

#include "Veltrane/Support/JSON.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const AudioPluginVariant& variant) {
    writer.field("url", variant.url);
    writer.field("format", variant.format);
    writer.field("name", variant.name);
    writer.field("bundleIdentifier", variant.bundleIdentifier);
    writer.field("version", variant.version);
    writer.field("build", variant.build);
    writer.field("feedURL", variant.feedURL);
    writer.field("teamIdentifier", variant.teamIdentifier);
    writer.field("isAppleSoftware", variant.isAppleSoftware);
    writer.field("packageReceiptIdentifiers", variant.packageReceiptIdentifiers);
}

AudioPluginVariant decodeJSON(const JSONReader& reader, std::type_identity<AudioPluginVariant>) {
    return {
        .url = reader.field<URL>("url"),
        .format = reader.field<std::string>("format"),
        .name = reader.field<std::string>("name"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .version = reader.field<std::string>("version"),
        .build = reader.field<std::string>("build"),
        .feedURL = reader.optionalField<URL>("feedURL"),
        .teamIdentifier = reader.optionalField<std::string>("teamIdentifier"),
        .isAppleSoftware = reader.field<bool>("isAppleSoftware"),
        .packageReceiptIdentifiers =
            reader.field<std::vector<std::string>>("packageReceiptIdentifiers"),
    };
}

} // namespace veltrane
