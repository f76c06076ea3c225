#pragma once

#include <string_view>

#include "Veltrane/Support/Data.h"

namespace veltrane {

// A minimum-system element whose value is a build setting nobody expanded.
inline constexpr std::string_view unexpandedMinimumSystemVersionElement =
    "<sparkle:minimumSystemVersion>$(MACOSX_DEPLOYMENT_TARGET)</sparkle:minimumSystemVersion>";
// A zero enclosure length, which the appcast length check would otherwise reject.
inline constexpr std::string_view zeroLengthAttribute = "length=\"0\"";

// Removes two known publisher defects from fetched appcast bytes before they are parsed: every
// unexpanded minimum-system element (the item then has no minimum system version), then every
// zero length attribute (the enclosure then has no length). Bytes that are not valid UTF-8 come
// back unchanged.
[[nodiscard]] Data repairAppcastData(const Data& data);

} // namespace veltrane
