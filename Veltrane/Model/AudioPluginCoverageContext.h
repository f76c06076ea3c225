#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/AudioPluginVariant.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// Coverage facts of one plug-in product: which installed variants still need a reviewed update
// source and which have one, as of `checkedAt`. Variant identifiers are bundle paths.
struct AudioPluginCoverageContext {
    std::string productID;
    std::vector<AudioPluginVariant> variants; // ordered
    std::set<std::string> missingVariantIDs;
    Date checkedAt;
    std::set<std::string> supportedVariantIDs;

    bool operator==(const AudioPluginCoverageContext&) const = default;
};

// Keys "productID", "variants", "missingVariantIDs", "checkedAt", "supportedVariantIDs", all
// required; the sets are arrays, the date in the coder's date form.
void encodeJSON(JSONWriter& writer, const AudioPluginCoverageContext& context);
[[nodiscard]] AudioPluginCoverageContext decodeJSON(const JSONReader& reader,
                                                    std::type_identity<AudioPluginCoverageContext>);

} // namespace veltrane

template <>
struct std::hash<veltrane::AudioPluginCoverageContext> {
    std::size_t operator()(const veltrane::AudioPluginCoverageContext& value) const {
        return veltrane::hashFields(value.productID, value.variants, value.missingVariantIDs,
                                    value.checkedAt, value.supportedVariantIDs);
    }
};
