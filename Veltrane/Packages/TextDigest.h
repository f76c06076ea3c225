#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// The SHA-256 digest of the text's UTF-8 bytes as 64 lower-case hexadecimal characters.
[[nodiscard]] std::string sha256HexOfText(std::string_view text);

} // namespace veltrane
