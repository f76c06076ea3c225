#include "Veltrane/Support/Data.h"

#include <array>

namespace veltrane {
namespace {

constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t notBase64 = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodingTable() {
    std::array<std::uint8_t, 256> table{};
    table.fill(notBase64);
    for (std::size_t i = 0; i < base64Alphabet.size(); ++i) {
        table[static_cast<unsigned char>(base64Alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> base64DecodingTable = makeDecodingTable();

} // namespace

Data dataFromString(std::string_view text) {
    return Data(text.begin(), text.end());
}

std::string stringFromData(const Data& data) {
    return std::string(data.begin(), data.end());
}

std::string base64Encoded(const Data& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t group =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += base64Alphabet[group >> 18];
        out += base64Alphabet[(group >> 12) & 0x3F];
        out += base64Alphabet[(group >> 6) & 0x3F];
        out += base64Alphabet[group & 0x3F];
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{data[i]} << 16;
        if (rest == 2) {
            group |= std::uint32_t{data[i + 1]} << 8;
        }
        out += base64Alphabet[group >> 18];
        out += base64Alphabet[(group >> 12) & 0x3F];
        out += rest == 2 ? base64Alphabet[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::optional<Data> base64Decoded(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    Data out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool lastGroup = i + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const bool isPadding = lastGroup && j >= 4 - padding;
            const std::uint8_t value = base64DecodingTable[static_cast<unsigned char>(text[i + j])];
            if (isPadding) {
                if (text[i + j] != '=') {
                    return std::nullopt;
                }
            } else if (value == notBase64) {
                return std::nullopt;
            } else {
                group |= std::uint32_t{value} << (18 - 6 * j);
            }
        }
        const std::size_t bytes = lastGroup ? 3 - padding : 3;
        for (std::size_t k = 0; k < bytes; ++k) {
            out.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * k)));
        }
    }
    return out;
}

} // namespace veltrane
