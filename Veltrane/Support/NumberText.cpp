#include "Veltrane/Support/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace veltrane {
namespace {

// Above 2^53 not every integer is a double, so the description switches to exponent form there.
constexpr double positionalUpperBound = 9007199254740992.0;
constexpr double positionalLowerBound = 1e-4;

} // namespace

std::string formatDoubleDescription(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    // 2^53 in positional form has 16 digits; the longest exponent form is about 24 characters.
    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(value);
    const bool positional = magnitude >= positionalLowerBound && magnitude < positionalUpperBound;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                      positional ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer.data(), result.ptr);
    if (positional && text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string formatFixed(double value, int decimals) {
    const int precision = decimals > 0 ? decimals : 0;
    // Largest double in fixed form: 309 integer digits, sign, point and the decimals.
    std::string text(static_cast<std::size_t>(precision) + 320, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, precision);
    if (result.ec != std::errc()) {
        return "nan";
    }
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

} // namespace veltrane
