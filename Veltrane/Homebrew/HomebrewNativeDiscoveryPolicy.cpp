#include "Veltrane/Homebrew/HomebrewNativeDiscoveryPolicy.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const HomebrewNativeDiscoveryPolicy& policy) {
    writer.field("version", policy.version);
    writer.field("kind", policy.kind);
    writer.field("bundleIdentifier", policy.bundleIdentifier);
    writer.field("teamIdentifier", policy.teamIdentifier);
    writer.field("caskToken", policy.caskToken);
    writer.field("feedURLs", policy.feedURLs);
    writer.field("reviewedAt", policy.reviewedAt);
}

HomebrewNativeDiscoveryPolicy decodeJSON(const JSONReader& reader,
                                         std::type_identity<HomebrewNativeDiscoveryPolicy>) {
    return {
        .version = reader.field<std::int64_t>("version"),
        .kind = reader.field<HomebrewNativeDiscoveryPolicy::Kind>("kind"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .teamIdentifier = reader.field<std::string>("teamIdentifier"),
        .caskToken = reader.field<std::string>("caskToken"),
        .feedURLs = reader.field<std::vector<std::string>>("feedURLs"),
        .reviewedAt = reader.field<std::string>("reviewedAt"),
    };
}

} // namespace veltrane
