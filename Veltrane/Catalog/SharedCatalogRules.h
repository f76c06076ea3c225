#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Small rules of the curated catalog that publisher trust, the installers, the Homebrew code and
// the hosted catalog share.
namespace veltrane {

// An Apple team identifier is ten ASCII upper-case letters or digits.
inline constexpr std::size_t teamIdentifierLength = 10;

// Trimmed of white space and line breaks and upper-cased; given only when the result is exactly
// ten characters of A-Z and 0-9. Absent otherwise (and for absent input).
[[nodiscard]] std::optional<std::string>
normalizedTeamIdentifier(std::optional<std::string_view> text);

} // namespace veltrane
