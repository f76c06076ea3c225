#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace veltrane {

// The unsigned integer stored little-endian in `count` bytes of `bytes` from `position`: the byte
// at `position` is the least significant. Bytes past the eighth add nothing. The caller makes sure
// every byte read lies inside the buffer (record lengths are checked before each read).
[[nodiscard]] constexpr std::uint64_t
readLittleEndianUnsigned(std::size_t position, std::size_t count,
                         std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    const std::size_t used = count < 8 ? count : 8;
    for (std::size_t index = 0; index < used; ++index) {
        value |= static_cast<std::uint64_t>(bytes[position + index]) << (8 * index);
    }
    return value;
}

} // namespace veltrane
