#pragma once

#include <string>

namespace veltrane {

// A double as the platform's description prints it, independent of the process locale:
// - magnitudes in [1e-4, 2^53) in positional form with the shortest digits that read back to the
//   same value, and ".0" when integral: "120.0", "0.0001", "10000000.0", "0.1";
// - other finite values in exponent form, shortest mantissa and a signed exponent of at least two
//   digits: "1e+16", "5e-05", "1.5e-05";
// - "0.0", "-0.0", "nan", "inf", "-inf".
[[nodiscard]] std::string formatDoubleDescription(double value);

// The value with exactly `decimals` digits after the point (none when `decimals` <= 0), rounded
// as "%.*f" rounds, with "." as the separator whatever the process locale: formatFixed(1.5, 3) is
// "1.500". Not-a-number and infinities print as "nan", "inf", "-inf".
[[nodiscard]] std::string formatFixed(double value, int decimals);

} // namespace veltrane
