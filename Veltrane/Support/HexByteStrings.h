#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace veltrane {

// One two-digit lower-case hexadecimal text per byte, in order ("%02x"); callers join them
// without a separator. An empty buffer gives an empty list.
[[nodiscard]] std::vector<std::string> hexByteStrings(std::span<const std::uint8_t> bytes);

} // namespace veltrane
