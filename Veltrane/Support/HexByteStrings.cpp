#include "Veltrane/Support/HexByteStrings.h"

namespace veltrane {

std::vector<std::string> hexByteStrings(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::vector<std::string> result;
    result.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        result.push_back({digits[byte >> 4], digits[byte & 0x0F]});
    }
    return result;
}

} // namespace veltrane
