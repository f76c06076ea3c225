#include "Veltrane/Vendors/VendorText.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Veltrane/Support/Text.h"

namespace veltrane {

bool hasNonASCIIDigit(std::string_view text) noexcept {
    return std::any_of(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
}

std::vector<std::string> splitIntoWordTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t tokenStart = std::string_view::npos;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t scalarStart = offset;
        UChar32 c = 0;
        U8_NEXT(text.data(), offset, text.size(), c);
        const bool inWord =
            c == '_' ||
            (c >= 0 && (u_isalpha(c) || text::isNumberCharacter(static_cast<char32_t>(c))));
        if (inWord && tokenStart == std::string_view::npos) {
            tokenStart = scalarStart;
        } else if (!inWord && tokenStart != std::string_view::npos) {
            tokens.emplace_back(text.substr(tokenStart, scalarStart - tokenStart));
            tokenStart = std::string_view::npos;
        }
    }
    if (tokenStart != std::string_view::npos) {
        tokens.emplace_back(text.substr(tokenStart));
    }
    return tokens;
}

} // namespace veltrane
