#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Text primitives of the version comparison. They run for every comparison of every scan, so they
// work on views of the caller's text, walk UTF-8 code points in place and allocate only where
// they must return a new text.
namespace veltrane::version_text {

// The multi-byte part of `decodeNext`.
[[nodiscard]] char32_t decodeMultibyte(std::string_view text, std::size_t& index) noexcept;

// Decodes the code point that starts at `index` and moves `index` past it. Invalid or truncated
// sequences give U+FFFD and advance by one byte, so every byte is visited and nothing crashes.
// `index` must be less than `text.size()`.
[[nodiscard]] inline char32_t decodeNext(std::string_view text, std::size_t& index) noexcept {
    const auto byte = static_cast<unsigned char>(text[index]);
    if (byte < 0x80) {
        ++index;
        return byte;
    }
    return decodeMultibyte(text, index);
}

[[nodiscard]] bool isNonASCIINumberCharacter(char32_t c);

// Whether the code point has a Unicode numeric type (ASCII digits and other numerals).
[[nodiscard]] inline bool isNumberCharacter(char32_t c) {
    if (c < 0x80) {
        return c >= '0' && c <= '9';
    }
    return isNonASCIINumberCharacter(c);
}

// The text without white space and line breaks (the Unicode White_Space set) at both ends, as a
// view into `text`.
[[nodiscard]] std::string_view trimmedView(std::string_view text);

// The numeric components of a text, read one at a time: the maximal runs of number characters,
// each converted to a signed 64-bit integer from ASCII digits. Runs that do not convert (other
// numerals, mixed numerals, values beyond the 64-bit range) are skipped.
class NumericComponentReader {
public:
    explicit NumericComponentReader(std::string_view text) noexcept
        : text_(text) {}

    // The next component, or none at the end of the text.
    [[nodiscard]] std::optional<std::int64_t> next();

private:
    std::string_view text_;
    std::size_t index_ = 0;
};

// The numeric components of a text as a list. Up to eight components live inline; longer lists
// move to the heap.
class NumericComponents {
public:
    NumericComponents() = default;
    explicit NumericComponents(std::string_view text);

    void push_back(std::int64_t value);
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] std::span<const std::int64_t> values() const noexcept {
        return {heap_.empty() ? inline_.data() : heap_.data(), size_};
    }
    [[nodiscard]] std::int64_t operator[](std::size_t index) const noexcept {
        return values()[index];
    }

    friend bool operator==(const NumericComponents& a, const NumericComponents& b) noexcept;

private:
    static constexpr std::size_t inlineCapacity = 8;
    std::array<std::int64_t, inlineCapacity> inline_{};
    std::vector<std::int64_t> heap_;
    std::size_t size_ = 0;
};

// The normalized dotted version of a text: trimmed, split at every "." (empty pieces kept); at
// least two pieces, none empty, each made only of number characters; leading "0"s removed from
// every piece (a piece of zeros becomes "0"), joined with ".". "01.002.3" gives "1.2.3"; "7",
// "1..2" and "1.2b" give none.
[[nodiscard]] std::optional<std::string> normalizedDottedVersion(std::string_view text);

// A version followed by parenthesised build labels, such as "2.4 (2024.1) (arm64)".
struct VersionWithBuildLabels {
    std::string version;                  // the normalized dotted version before the first "("
    std::vector<std::string> buildLabels; // trimmed, never empty, at least one

    bool operator==(const VersionWithBuildLabels&) const = default;
};

// Reads a version with build labels: the trimmed text up to its first "(" must have a normalized
// dotted version, and from there on the text must be a run of non-empty "(...)" groups separated
// only by white space. "2.4 (5) beta" and "2.4 ()" give none.
[[nodiscard]] std::optional<VersionWithBuildLabels> versionWithBuildLabels(std::string_view text);

// The month-stamp value of a text such as "2024Mar": exactly seven characters, a year from 1900
// up to (not including) 3000 in the first four, one of "Jan" ... "Dec" (case-sensitive) in the
// last three. The value is year * 12 + month index, so later months order higher.
[[nodiscard]] std::optional<int> monthStampValue(std::string_view text) noexcept;

} // namespace veltrane::version_text
