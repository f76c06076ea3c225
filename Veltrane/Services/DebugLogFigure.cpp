#include "Veltrane/Services/DebugLogFigure.h"

#include <clocale>
#include <cmath>
#include <cstdlib>

#include <locale.h>

#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

// strtod's syntax (signs, exponents, hexadecimal, "inf", "nan") in the C locale, whatever locale
// the process runs in. The locale object is made once and never changes.
std::optional<double> parseCLocaleDouble(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (text.empty() || cLocale == static_cast<locale_t>(nullptr)) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    if (end != text.c_str() + text.size()) {
        return std::nullopt; // Trailing text, or an embedded NUL.
    }
    return value;
}

} // namespace

std::optional<std::string> extractDebugLogFigure(std::string_view key, std::string_view message) {
    const std::string needle = std::string(key) + "=";
    const auto found = message.find(needle);
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = message.substr(found + needle.size());
    std::string_view part;
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        part = rest.substr(0, semicolon);
        rest =
            semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        if (!part.empty()) {
            break;
        }
    }
    if (part.empty()) {
        return std::nullopt;
    }
    std::string value = text::trimmed(part);
    if (!value.empty() && value.back() == '.') {
        value.pop_back();
    }
    const auto number = parseCLocaleDouble(value);
    if (!number || !std::isfinite(*number) || *number < 0 || *number > maximumDebugLogFigure) {
        return std::nullopt;
    }
    return " " + std::string(key) + "=" + formatDoubleDescription(*number) + ";";
}

} // namespace veltrane
