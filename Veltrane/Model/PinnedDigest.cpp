#include "Veltrane/Model/PinnedDigest.h"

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

// One left-to-right pass: a prefix that only forms once another is removed stays (it keeps a
// ":" and so can never pass the hexadecimal test).
std::string removingEveryPrefix(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    std::size_t start = 0;
    for (std::size_t found = value.find(sha256Prefix); found != std::string_view::npos;
         found = value.find(sha256Prefix, start)) {
        result.append(value.substr(start, found - start));
        start = found + sha256Prefix.size();
    }
    result.append(value.substr(start));
    return result;
}

} // namespace

std::optional<std::string> normalizedPinnedSHA256Digest(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    std::string value = removingEveryPrefix(text::lowercased(text::trimmed(*text)));
    if (value.size() != sha256HexLength || !std::ranges::all_of(value, isLowercaseHexDigit)) {
        return std::nullopt;
    }
    return value;
}

} // namespace veltrane
