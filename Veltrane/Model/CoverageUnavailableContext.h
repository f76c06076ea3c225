#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// Why the latest release of an item cannot be covered on this Mac, as the catalog lookup judged
// it. Every field is the text the catalog sent: a reason this build does not know is kept as sent
// (and explains nothing), so stored metadata survives a newer catalog.
struct CoverageUnavailableContext {
    std::string reason;
    std::string systemVersion; // the macOS version the restriction was judged for
    std::string architecture;  // the processor architecture it was judged for

    bool operator==(const CoverageUnavailableContext&) const = default;
};

// The reasons this build can explain.
inline constexpr std::string_view coverageUnavailableReasonOperatingSystem = "operating_system";
inline constexpr std::string_view coverageUnavailableReasonSourceVariant = "source_variant";

// A JSON object with the three keys, all required text; a missing key or null fails the value.
void encodeJSON(JSONWriter& writer, const CoverageUnavailableContext& context);
[[nodiscard]] CoverageUnavailableContext decodeJSON(const JSONReader& reader,
                                                    std::type_identity<CoverageUnavailableContext>);

} // namespace veltrane

template <>
struct std::hash<veltrane::CoverageUnavailableContext> {
    std::size_t operator()(const veltrane::CoverageUnavailableContext& context) const {
        return veltrane::hashFields(context.reason, context.systemVersion, context.architecture);
    }
};
