#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text tests shared by the vendor providers and the version comparison.
namespace veltrane {

// True when the UTF-8 form of the text holds at least one byte other than "0" to "9". The empty
// text and texts made only of ASCII digits give false, so `!hasNonASCIIDigit(text)` is the
// "all ASCII digits" test (under which the empty text counts as all digits).
[[nodiscard]] bool hasNonASCIIDigit(std::string_view text) noexcept;

// The maximal runs of letters, number characters and "_" in text order; every other character
// separates, and no run is empty. Case is kept: callers that match tokens lower-case first.
[[nodiscard]] std::vector<std::string> splitIntoWordTokens(std::string_view text);

} // namespace veltrane
