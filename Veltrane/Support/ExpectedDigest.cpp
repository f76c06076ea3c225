#include "Veltrane/Support/ExpectedDigest.h"

#include <algorithm>
#include <cstddef>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view sha256Prefix = "sha256:";
constexpr std::size_t sha256HexLength = 64;

bool isLowercaseHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

std::optional<std::string> normalizeSHA256Digest(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    std::string value = text::lowercased(text::trimmed(*text));
    if (value.starts_with(sha256Prefix)) {
        value.erase(0, sha256Prefix.size());
    }
    // Only ASCII digits qualify: other scripts' forms of hexadecimal digits can never equal the
    // digest of a file, so such a value is unusable, not a digest that will fail to match.
    if (value.size() != sha256HexLength || !std::ranges::all_of(value, isLowercaseHexDigit)) {
        return std::nullopt;
    }
    return value;
}

} // namespace veltrane
