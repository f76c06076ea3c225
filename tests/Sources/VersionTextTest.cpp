#include "Veltrane/Services/VersionText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane::version_text {
namespace {

TEST(VersionText, NormalizedDottedVersion) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"01.002.3", "1.2.3"},
        {"1.0", "1.0"},
        {"000.00.0", "0.0.0"},
        {" \t1.2\n", "1.2"},
        {"\u00A01.2\u3000", "1.2"},         // Unicode white space is trimmed too
        {"\u0661.\u0662", "\u0661.\u0662"}, // other numerals are number characters
        {"7", std::nullopt},
        {"1..2", std::nullopt},
        {".1.2", std::nullopt},
        {"1.2.", std::nullopt},
        {"1.2b", std::nullopt},
        {"1. 2", std::nullopt},
        {"", std::nullopt},
        {"1.2\xff", std::nullopt}, // an invalid byte is no number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedDottedVersion(c.text), c.expected) << "'" << c.text << "'";
    }
}

TEST(VersionText, VersionWithBuildLabels) {
    struct Case {
        std::string text;
        std::optional<VersionWithBuildLabels> expected;
    };
    const std::vector<Case> cases = {
        {"2.4 (2024.1) (arm64)", VersionWithBuildLabels{"2.4", {"2024.1", "arm64"}}},
        {" 02.4( 5 )\n", VersionWithBuildLabels{"2.4", {"5"}}},
        {"1.2.3 (45)(46)", VersionWithBuildLabels{"1.2.3", {"45", "46"}}},
        {"1.2.3 (a (b) (c)", VersionWithBuildLabels{"1.2.3", {"a (b", "c"}}},
        {"2.4 (5) beta", std::nullopt},
        {"2.4 ()", std::nullopt},
        {"2.4 (  )", std::nullopt},
        {"2.4 (5", std::nullopt},
        {"2.4 (5) )", std::nullopt},
        {"2.4", std::nullopt},
        {"(5)", std::nullopt},
        {"2 (5)", std::nullopt},
        {"2.4b (5)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versionWithBuildLabels(c.text), c.expected) << "'" << c.text << "'";
    }
}

TEST(VersionText, NumericComponents) {
    struct Case {
        std::string text;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"2.4.1 (5120)", {2, 4, 1, 5120}},
        {"v007-beta3", {7, 3}},
        {"", {}},
        {"latest", {}},
        {"9223372036854775807", {9223372036854775807}},
        {"1.9223372036854775808.2", {1, 2}}, // beyond 64 bits: skipped
        {"1.\u0663.2", {1, 2}},              // another script's digit does not convert
        {"1\u00B2.5", {5}},                  // a mixed run is skipped whole
        {"1\u00A02", {1, 2}},                // any non-number character separates
        {"1\xff"
         "2",
         {1, 2}},                                                  // so does an invalid byte
        {"1.2.3.4.5.6.7.8.9.10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, // past the inline capacity
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        const NumericComponents components(c.text);
        EXPECT_EQ(std::vector<std::int64_t>(components.values().begin(), components.values().end()),
                  c.expected);
        NumericComponentReader reader(c.text);
        for (const auto value : c.expected) {
            EXPECT_EQ(reader.next(), value);
        }
        EXPECT_EQ(reader.next(), std::nullopt);
        EXPECT_EQ(reader.next(), std::nullopt);
    }
    EXPECT_EQ(NumericComponents("1.2.3.4.5.6.7.8.9"), NumericComponents("v1-2-3-4-5-6-7-8-9"));
    EXPECT_FALSE(NumericComponents("1.2.3.4.5.6.7.8.9") == NumericComponents("1.2.3.4.5.6.7.8"));
}

TEST(VersionText, MonthStampValue) {
    EXPECT_EQ(monthStampValue("2024Mar"), 2024 * 12 + 2);
    EXPECT_EQ(monthStampValue("1900Jan"), 1900 * 12);
    EXPECT_EQ(monthStampValue("2999Dec"), 2999 * 12 + 11);
    EXPECT_GT(monthStampValue("2024Jan"), monthStampValue("2023Dec"));
    for (const char* text : {"1899Dec", "3000Jan", "2024mar", "2024MAR", "2024Mar ", " 2024Mar",
                             "+999Mar", "24Mar", "2024-03", "202AMar", ""}) {
        EXPECT_EQ(monthStampValue(text), std::nullopt) << "'" << text << "'";
    }
}

TEST(VersionText, TrimmedViewAndDecoding) {
    EXPECT_EQ(trimmedView(" \t\r\n1.2 \u2028"), "1.2");
    EXPECT_EQ(trimmedView("\u3000\u00A0"), "");
    EXPECT_EQ(trimmedView("1 2"), "1 2");
    // A lone continuation byte or a truncated sequence at either end is no white space.
    EXPECT_EQ(trimmedView("\x80 1 \xe3\x80"), "\x80 1 \xe3\x80");
    EXPECT_EQ(trimmedView(" \xe2\x80\x80\x80 "),
              "\x80"); // U+2000 is white space, the stray byte not

    struct Case {
        std::string bytes;
        std::vector<char32_t> expected;
    };
    const std::vector<Case> cases = {
        {"a\u00e9\u20ac\U0001F600", {'a', 0xE9, 0x20AC, 0x1F600}},
        {"\xc0\xaf", {0xFFFD, 0xFFFD}},                         // overlong
        {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},             // surrogate
        {"\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}}, // beyond U+10FFFF
        {"\xe2\x82", {0xFFFD, 0xFFFD}},                         // truncated
    };
    for (const auto& c : cases) {
        std::vector<char32_t> decoded;
        for (std::size_t index = 0; index < c.bytes.size();) {
            decoded.push_back(decodeNext(c.bytes, index));
        }
        EXPECT_EQ(decoded, c.expected);
    }
}

} // namespace
} // namespace veltrane::version_text
