#include "Veltrane/Services/VersionText.h"

#include <algorithm>
#include <limits>

#include "Veltrane/Support/Text.h"

namespace veltrane::version_text {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool isContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// White space and line breaks; ASCII is answered here so the common case never reaches ICU.
bool isWhitespace(char32_t c) {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return text::isWhitespaceOrNewline(c);
}

// The start of the code point that ends just before `end` (end > 0).
std::size_t previousCodePointStart(std::string_view text, std::size_t end) noexcept {
    std::size_t start = end - 1;
    // A code point has at most three continuation bytes; anything longer is decoded byte by byte.
    for (int steps = 0; steps < 3 && start > 0 && isContinuation(text[start]); ++steps) {
        --start;
    }
    std::size_t index = start;
    static_cast<void>(decodeNext(text, index));
    // When the bytes from `start` do not decode to exactly [start, end), the last byte stands
    // alone.
    return index == end ? start : end - 1;
}

} // namespace

char32_t decodeMultibyte(std::string_view text, std::size_t& index) noexcept {
    const auto byte = static_cast<unsigned char>(text[index]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((byte & 0xE0) == 0xC0) {
        length = 2;
        value = byte & 0x1F;
        minimum = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
        length = 3;
        value = byte & 0x0F;
        minimum = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
        length = 4;
        value = byte & 0x07;
        minimum = 0x10000;
    } else {
        ++index;
        return replacementCharacter;
    }
    if (text.size() - index < length) {
        ++index;
        return replacementCharacter;
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        const auto next = static_cast<unsigned char>(text[index + offset]);
        if (!isContinuation(next)) {
            ++index;
            return replacementCharacter;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++index;
        return replacementCharacter;
    }
    index += length;
    return value;
}

bool isNonASCIINumberCharacter(char32_t c) {
    return text::isNumberCharacter(c);
}

std::string_view trimmedView(std::string_view text) {
    // Most texts start and end with a visible ASCII character and need no decoding at all.
    if (text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 &&
                         static_cast<unsigned char>(text.back()) < 0x80 &&
                         !isWhitespace(static_cast<unsigned char>(text.front())) &&
                         !isWhitespace(static_cast<unsigned char>(text.back())))) {
        return text;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!isWhitespace(decodeNext(text, next))) {
            break;
        }
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        const std::size_t previous = std::max(previousCodePointStart(text, end), start);
        std::size_t index = previous;
        if (!isWhitespace(decodeNext(text, index))) {
            break;
        }
        end = previous;
    }
    return text.substr(start, end - start);
}

std::optional<std::int64_t> NumericComponentReader::next() {
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    while (index_ < text_.size()) {
        char32_t c = decodeNext(text_, index_);
        if (!isNumberCharacter(c)) {
            continue;
        }
        // A run converts only when every character is an ASCII digit and the value fits.
        bool converts = true;
        std::int64_t value = 0;
        for (;;) {
            if (converts && c >= '0' && c <= '9' && value <= (maximum - (c - '0')) / 10) {
                value = value * 10 + (c - '0');
            } else {
                converts = false;
            }
            if (index_ >= text_.size()) {
                break;
            }
            // The character that ends the run is no number, so it cannot start the next one.
            c = decodeNext(text_, index_);
            if (!isNumberCharacter(c)) {
                break;
            }
        }
        if (converts) {
            return value;
        }
    }
    return std::nullopt;
}

NumericComponents::NumericComponents(std::string_view text) {
    NumericComponentReader reader(text);
    while (const auto value = reader.next()) {
        push_back(*value);
    }
}

void NumericComponents::push_back(std::int64_t value) {
    if (heap_.empty() && size_ < inlineCapacity) {
        inline_[size_++] = value;
        return;
    }
    if (heap_.empty()) {
        heap_.assign(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(size_));
    }
    heap_.push_back(value);
    ++size_;
}

bool operator==(const NumericComponents& a, const NumericComponents& b) noexcept {
    const auto left = a.values();
    const auto right = b.values();
    return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

std::optional<std::string> normalizedDottedVersion(std::string_view text) {
    const std::string_view trimmed = trimmedView(text);
    // Validate first so that the common "not a dotted version" answer allocates nothing.
    std::size_t pieces = 1;
    std::size_t pieceLength = 0;
    for (std::size_t index = 0; index < trimmed.size();) {
        if (trimmed[index] == '.') {
            if (pieceLength == 0) {
                return std::nullopt;
            }
            ++pieces;
            pieceLength = 0;
            ++index;
            continue;
        }
        if (!isNumberCharacter(decodeNext(trimmed, index))) {
            return std::nullopt;
        }
        ++pieceLength;
    }
    if (pieces < 2 || pieceLength == 0) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(trimmed.size());
    std::size_t pieceStart = 0;
    while (pieceStart <= trimmed.size()) {
        std::size_t pieceEnd = trimmed.find('.', pieceStart);
        if (pieceEnd == std::string_view::npos) {
            pieceEnd = trimmed.size();
        }
        std::string_view piece = trimmed.substr(pieceStart, pieceEnd - pieceStart);
        const std::size_t firstNonZero = piece.find_first_not_of('0');
        piece = firstNonZero == std::string_view::npos ? std::string_view("0")
                                                       : piece.substr(firstNonZero);
        if (!result.empty()) {
            result.push_back('.');
        }
        result.append(piece);
        pieceStart = pieceEnd + 1;
    }
    return result;
}

std::optional<VersionWithBuildLabels> versionWithBuildLabels(std::string_view text) {
    const std::string_view trimmed = trimmedView(text);
    std::size_t cursor = trimmed.find('(');
    if (cursor == std::string_view::npos) {
        return std::nullopt;
    }
    auto version = normalizedDottedVersion(trimmed.substr(0, cursor));
    if (!version) {
        return std::nullopt;
    }
    VersionWithBuildLabels result{std::move(*version), {}};
    while (cursor < trimmed.size()) {
        if (trimmed[cursor] != '(') {
            return std::nullopt;
        }
        const std::size_t close = trimmed.find(')', cursor + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view label = trimmedView(trimmed.substr(cursor + 1, close - cursor - 1));
        if (label.empty()) {
            return std::nullopt;
        }
        result.buildLabels.emplace_back(label);
        cursor = close + 1;
        while (cursor < trimmed.size()) {
            std::size_t next = cursor;
            if (!isWhitespace(decodeNext(trimmed, next))) {
                break;
            }
            cursor = next;
        }
    }
    return result;
}

std::optional<int> monthStampValue(std::string_view text) noexcept {
    static constexpr std::array<std::string_view, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Seven characters with a year of 1900 or later in front and an ASCII month behind can only be
    // seven ASCII bytes: a sign would leave three digits, too few for such a year.
    if (text.size() != 7) {
        return std::nullopt;
    }
    int year = 0;
    for (std::size_t index = 0; index < 4; ++index) {
        const char c = text[index];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        year = year * 10 + (c - '0');
    }
    if (year < 1900 || year >= 3000) {
        return std::nullopt;
    }
    const auto month = std::find(months.begin(), months.end(), text.substr(4));
    if (month == months.end()) {
        return std::nullopt;
    }
    return year * 12 + static_cast<int>(month - months.begin());
}

} // namespace veltrane::version_text
