#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Veltrane/Support/Error.h"

namespace veltrane {

inline constexpr std::size_t sha256DigestByteCount = 32;

using SHA256Digest = std::array<std::uint8_t, sha256DigestByteCount>;

// The digest library failed (out of memory, a broken provider). Never the caller's input.
class DigestError : public Error {
public:
    using Error::Error;
};

// The SHA-256 digest of the bytes. Throws DigestError when the digest library fails.
[[nodiscard]] SHA256Digest sha256(std::span<const std::uint8_t> bytes);
[[nodiscard]] SHA256Digest sha256(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits, two per byte in byte order, no separators.
[[nodiscard]] std::string sha256HexDigest(const SHA256Digest& digest);

} // namespace veltrane
