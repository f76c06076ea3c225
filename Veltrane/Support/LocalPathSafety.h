#pragma once

#include <string_view>

// Checks on local paths and texts that the vendor providers apply before they trust a location.
namespace veltrane {

// True when any Unicode scalar of the UTF-8 text is a control or format character (general
// categories Cc and Cf: C0/C1 controls, tab, line breaks, zero-width and bidirectional marks).
// A byte sequence that is not valid UTF-8 reads as U+FFFD, which is neither.
[[nodiscard]] bool containsControlCharacters(std::string_view text) noexcept;

} // namespace veltrane
