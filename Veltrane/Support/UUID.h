#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// A 128-bit universally unique identifier.
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier (all zero bytes).
    constexpr UUID() = default;
    explicit constexpr UUID(const Bytes& bytes)
        : bytes_(bytes) {}

    // A version 4 identifier from OpenSSL's random generator (version and variant bits set).
    // Throws veltrane::Error when the generator fails.
    [[nodiscard]] static UUID random();

    // Reads the 8-4-4-4-12 hexadecimal form, in either case; absent for anything else (no
    // braces, no missing hyphens, no surrounding space).
    [[nodiscard]] static std::optional<UUID> fromString(std::string_view text);

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": upper case, as the platform writes it.
    [[nodiscard]] std::string uuidString() const;
    [[nodiscard]] std::string lowercaseString() const;

    [[nodiscard]] constexpr const Bytes& bytes() const { return bytes_; }

    friend constexpr bool operator==(const UUID&, const UUID&) = default;
    friend constexpr auto operator<=>(const UUID&, const UUID&) = default;

private:
    Bytes bytes_{};
};

} // namespace veltrane

template <>
struct std::hash<veltrane::UUID> {
    std::size_t operator()(const veltrane::UUID& uuid) const noexcept;
};
