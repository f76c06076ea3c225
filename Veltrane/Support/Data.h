#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Bytes, as the design's "data".
using Data = std::vector<std::uint8_t>;

[[nodiscard]] Data dataFromString(std::string_view text);
[[nodiscard]] std::string stringFromData(const Data& data);

// Standard Base64 with padding, no line breaks.
[[nodiscard]] std::string base64Encoded(const Data& data);
// Absent when the text is not valid padded standard Base64: a length that is not a multiple of
// four, a character outside the standard alphabet (white space and line breaks included, as the
// platform's default decoder refuses them too), or "=" anywhere but in the last two places.
// Unused low bits of the last group are ignored. The empty text decodes to empty data.
[[nodiscard]] std::optional<Data> base64Decoded(std::string_view text);

} // namespace veltrane
