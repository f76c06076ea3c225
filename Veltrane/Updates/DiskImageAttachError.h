#pragma once

#include <cstdint>
#include <string_view>

namespace veltrane {

// Whether a failed disk-image attach was refused because the image's licence agreement was not
// accepted: a non-zero status, a cancelled attach ("attach canceled" or "operation canceled") and a
// mention of "license agreement" or "eula", all ignoring case. False at once for status 0.
[[nodiscard]] bool classifyDiskImageAttachError(std::int32_t exitStatus, std::string_view output);

} // namespace veltrane
