#include "Veltrane/Model/VersionTextPrimitives.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using Runs = std::vector<std::string>;

TEST(VersionTextPrimitives, NumericRunsSplitLikeAGeneralSplit) {
    struct Case {
        std::string text;
        std::size_t maxSplits;
        bool omittingEmpty;
        Runs expected;
    };
    constexpr auto all = std::numeric_limits<std::size_t>::max();
    const std::vector<Case> cases = {
        {"1.2.3", all, true, {"1", "2", "3"}},
        {"v1..20-b3", all, true, {"1", "20", "3"}},
        {"abc", all, true, {}},
        {"", all, true, {}},
        {"a.1", all, false, {"", "", "1"}},
        {"..", all, false, {"", "", ""}},
        {"", all, false, {""}},
        // At most the given splits; the rest of the text, separators and all, is the last run.
        {"1.2.3", 1, true, {"1", "2.3"}},
        {"..1.2", 1, true, {"1", "2"}},
        {"1.2.3", 0, true, {"1.2.3"}},
        {"1.2.", 2, true, {"1", "2"}},
        {"1.2.", 2, false, {"1", "2", ""}},
        // Numerals of other scripts and superscripts are number characters too.
        {"\u0661\u0662-\u00B2", all, true, {"\u0661\u0662", "\u00B2"}},
        {"1\xff"
         "2",
         all,
         true,
         {"1", "2"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numericRuns(c.text, c.maxSplits, c.omittingEmpty), c.expected)
            << "'" << c.text << "' max " << c.maxSplits << " omit " << c.omittingEmpty;
    }
}

TEST(VersionTextPrimitives, TrimmedVersionBeforeComma) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.2.3,456", "1.2.3"},
        {"2.0,100,5", "2.0"},           // the tail may hold commas and periods
        {"  1.2.3 \t,4a_b-c", "1.2.3"}, // blanks before the comma go
        {"1.2.3,abc", "1.2.3,abc"},     // no digit after the comma
        {"beta,123", "beta,123"},       // no digit before the comma
        {",123", ",123"},               // empty head
        {"1.2.3, 456", "1.2.3, 456"},   // the tail must start with a letter or digit
        {"1.2.3,-456", "1.2.3,-456"},
        {"1.2.3,45 6", "1.2.3,45 6"},
        {"1.2.3,456\n", "1.2.3,456\n"}, // a line break is not part of a plain token
        {"1.2.3", "1.2.3"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(trimmedVersionBeforeComma(text), expected) << "'" << text << "'";
    }
}

TEST(VersionTextPrimitives, NumberRunsPlainAndNormalized) {
    EXPECT_EQ(versionNumberRuns("v1.002.0-rc03"), (Runs{"1", "002", "0", "03"}));
    EXPECT_EQ(normalizedNumberRuns("v1.002.0-rc03"), (Runs{"1", "2", "0", "3"}));
    EXPECT_EQ(normalizedNumberRuns("000.10"), (Runs{"0", "10"}));
    EXPECT_EQ(versionNumberRuns("latest"), Runs{});
}

TEST(VersionTextPrimitives, NumericVersionComponents) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"1.73.104", "1.73.104"},
        {" 1.73.104\n", "1.73.104"},
        {"131.1.73.104", "1.73.104"},
        {"100.0.0.1", "0.0.1"},
        {"1.2.3.0", "1.2.3"},
        {"1.2.3.00", std::nullopt}, // the last piece must be exactly "0"
        {"99.1.2.3", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"1.2.3b", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"\u0661.2.3", "\u0661.2.3"},
        {"\u0661\u0660\u0660.1.2.3", std::nullopt}, // only ASCII digits read as a number
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(numericVersionComponents(text), expected) << "'" << text << "'";
    }
}

TEST(VersionTextPrimitives, VersionPrefixBeforeQualifier) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases =
        {
            {"2.3.1-beta4", "2.3.1"},        {"2.3.1 (1234)", "2.3.1"},
            {" 10.0.19.4_b2 ", "10.0.19.4"}, {"2.3.1+build.7", "2.3.1"},
            {"2.3.1(7)", "2.3.1"},           {"2.3.1-beta", std::nullopt},
            {"2.3-rc1", std::nullopt},       {"2.3.1", std::nullopt},
            {"v2.3.1-beta4", std::nullopt},  {"2..3.1-b4", std::nullopt},
            {"2.3.1\t4", std::nullopt}, // only a plain space starts a qualifier
        };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(versionPrefixBeforeQualifier(text), expected) << "'" << text << "'";
    }
}

TEST(VersionTextPrimitives, LooksLikeDate) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"20240115", true},   {"2024.1.15", true},  {"2024-12-31 build 5", true},
        {"2024.13.1", false}, {"2024.1.32", false}, {"2024.0.1", false},
        {"1999.1.1", false},  {"2024.1", false},    {"30240115", false},
        {"2024011", false},   {"v20240115b", true}, {"", false},
        {"build", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(looksLikeDate(text), expected) << "'" << text << "'";
    }
}

TEST(VersionTextPrimitives, FirstRunIsYear) {
    EXPECT_TRUE(firstRunIsYear(Runs{"2024", "3"}));
    EXPECT_TRUE(firstRunIsYear(Runs{"2000"}));
    EXPECT_FALSE(firstRunIsYear(Runs{"2100", "1"}));
    EXPECT_FALSE(firstRunIsYear(Runs{"1999"}));
    EXPECT_FALSE(firstRunIsYear(Runs{"02024"}));
    EXPECT_FALSE(firstRunIsYear(Runs{}));
}

TEST(VersionTextPrimitives, DiffersOnlyInLastRunAndSharesVersionFamily) {
    struct Case {
        std::string a;
        std::string b;
        bool differsOnlyInLastRun;
        bool sharesVersionFamily;
    };
    const std::vector<Case> cases = {
        {"5.2.1", "5.2.7", true, true},
        {"5.2.1", "5.3.1", false, true},
        {"5", "5", false, true},         // one run is too few to differ in the last
        {"5.02.1", "5.2.9", true, true}, // leading zeros are ignored
        {"5.2.1", "5.2", false, true},
        {"1.0", "1.0.0", false, true},
        {"131.0.1", "1.73", false, true}, // the second's first run is below 1000
        {"131.0.1", "1200.5", false, false},
        {"2.0", "3.1", false, true}, // same count, but the first runs differ
        {"1.2 (5)", "1.2 (6)", true, true},
        {"latest", "1.0", false, false},
        {"1.0", "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(differsOnlyInLastRun(c.a, c.b), c.differsOnlyInLastRun) << c.a << " / " << c.b;
        EXPECT_EQ(sharesVersionFamily(c.a, c.b), c.sharesVersionFamily) << c.a << " / " << c.b;
    }
}

TEST(VersionTextPrimitives, HomebrewCaskRevision) {
    struct Case {
        std::optional<std::string> cask;
        std::optional<std::string> installed;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"4.2.1,8123", "4.2.1", "8123"},
        {" 4.2.1 , 8123,9 ", "4.2.1\n", "8123,9"},
        {"4.2.1,8123", "4.2.0", std::nullopt},
        {"4.2.1,", "4.2.1", std::nullopt},
        {"4.2.1, \t", "4.2.1", std::nullopt},
        {"4.2.1", "4.2.1", std::nullopt},
        {std::nullopt, "4.2.1", std::nullopt},
        {"4.2.1,8123", std::nullopt, std::nullopt},
        // Composed and decomposed accents are one text.
        {"caf\u00e9-1,7", "cafe\u0301-1", "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(homebrewCaskRevision(c.cask, c.installed), c.expected)
            << c.cask.value_or("<none>") << " / " << c.installed.value_or("<none>");
    }
}

TEST(VersionTextPrimitives, BlankTexts) {
    EXPECT_EQ(trimmedNonBlank(" 1.2\u00A0"), "1.2");
    EXPECT_EQ(trimmedNonBlank(" \n\t"), std::nullopt);
    EXPECT_EQ(trimmedNonBlank(std::nullopt), std::nullopt);
    EXPECT_EQ(trimmedLowercasedNonBlank(" Beta \u00C9 "), "beta \u00e9");
    EXPECT_EQ(trimmedLowercasedNonBlank("\u3000"), std::nullopt);
    EXPECT_TRUE(hasNonBlankText(" x "));
    EXPECT_FALSE(hasNonBlankText("\r\n"));
    EXPECT_FALSE(hasNonBlankText(""));
    EXPECT_FALSE(hasNonBlankText(std::nullopt));
}

} // namespace
} // namespace veltrane
