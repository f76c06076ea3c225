#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// One installed plug-in bundle in one format. The path of `url` identifies the variant elsewhere
// (the "variant identifier"). Not default-constructible: the bundle URL is required.
struct AudioPluginVariant {
    URL url;            // standardised file URL of the bundle
    std::string format; // "AU", "VST", "VST3", "CLAP" or "AAX"
    std::string name;
    std::string bundleIdentifier;              // never empty
    std::string version;                       // short version, else bundle version, else "Unknown"
    std::string build;                         // bundle version, else empty
    std::optional<URL> feedURL;                // the bundle's own HTTPS feed, when it names one
    std::optional<std::string> teamIdentifier; // only after signature verification
    bool isAppleSoftware = false;
    std::vector<std::string> packageReceiptIdentifiers;

    bool operator==(const AudioPluginVariant&) const = default;
};

// Keys are the field names in order; "feedURL" and "teamIdentifier" are written only when present
// and may be missing, the others are required.
void encodeJSON(JSONWriter& writer, const AudioPluginVariant& variant);
[[nodiscard]] AudioPluginVariant decodeJSON(const JSONReader& reader,
                                            std::type_identity<AudioPluginVariant>);

} // namespace veltrane

template <>
struct std::hash<veltrane::AudioPluginVariant> {
    std::size_t operator()(const veltrane::AudioPluginVariant& value) const {
        return veltrane::hashFields(value.url, value.format, value.name, value.bundleIdentifier,
                                    value.version, value.build, value.feedURL, value.teamIdentifier,
                                    value.isAppleSoftware, value.packageReceiptIdentifiers);
    }
};
