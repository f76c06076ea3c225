#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// The largest figure the reduced debug-log lines carry; anything above is not a plain count or
// duration and is left out.
inline constexpr double maximumDebugLogFigure = 10000000.0;

// " key=number;" for the first "key=" in the message, or nothing. The value is the first non-empty
// ";"-separated part after it, trimmed and without one final "."; it must read completely as a
// C-locale floating-point number, be finite, not below zero and at most 10000000. The number is
// written in its shortest form that reads back, with ".0" after whole numbers ("120" gives
// "120.0") and exponent form below 0.0001 ("1e-05"). Pure; never fails.
[[nodiscard]] std::optional<std::string> extractDebugLogFigure(std::string_view key,
                                                               std::string_view message);

} // namespace veltrane
