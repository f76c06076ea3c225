#include "Veltrane/Packages/NPMVersion.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/Regex.h"

namespace veltrane {
namespace {

using Core = std::vector<std::int64_t>;
using Identifiers = std::vector<std::string>;

TEST(NPMVersion, ParsesStrictSemanticVersions) {
    struct Case {
        std::string text;
        Core core;
        Identifiers prerelease;
    };
    const std::vector<Case> accepted = {
        {"1.2.3", {1, 2, 3}, {}},
        {"0.0.0", {0, 0, 0}, {}},
        {"1.2.3-0", {1, 2, 3}, {"0"}},
        {"1.2.3-0a", {1, 2, 3}, {"0a"}},
        {"1.2.3-rc-1", {1, 2, 3}, {"rc-1"}},
        {"1.2.3--", {1, 2, 3}, {"-"}},
        {"1.2.3-rc.1+sha.5114f85", {1, 2, 3}, {"rc", "1"}},
        {"1.2.3+build.7", {1, 2, 3}, {}},
        {"1.2.3+001", {1, 2, 3}, {}}, // leading zeros are fine in build metadata
        {"9223372036854775807.0.0", {9223372036854775807, 0, 0}, {}},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.text);
        const auto version = NPMVersion::parse(c.text);
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->core, c.core);
        EXPECT_EQ(version->prerelease, c.prerelease);

        const auto view = NPMVersionText::parse(c.text);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->version(), *version);
    }

    const std::vector<std::string> rejected = {
        "v1.2.3",      "1.2",        "1.2.3.4",    "01.2.3",
        "1.02.3",      "1.2.03",     "",           " 1.2.3",
        "1.2.3 ",      "1.2.3\n",    "1.2.3-01",   "1.2.3-rc.007",
        "1.2.3-rc..1", "1.2.3-",     "1.2.3-rc.",  "1.2.3+",
        "1.2.3+a..b",  "1.2.3-rc_1", "1.2.3-béta", "9223372036854775808.0.0",
        "1.2.-3",      "a.b.c",      "1.2.3++a"};
    for (const auto& text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(NPMVersion::parse(text).has_value());
        EXPECT_FALSE(NPMVersionText::parse(text).has_value());
    }
}

TEST(NPMVersion, LengthLimit) {
    const std::string base = "1.2.3-";
    const std::string atLimit = base + std::string(npmVersionMaximumLength - base.size(), 'a');
    EXPECT_TRUE(NPMVersion::parse(atLimit).has_value());
    EXPECT_FALSE(NPMVersion::parse(atLimit + "a").has_value());
}

// Texts in ascending order, each strictly below every later one, checked over every pair both
// ways, for the parsed value and for the in-place view.
void expectAscending(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = 0; j < texts.size(); ++j) {
            SCOPED_TRACE(texts[i] + " vs " + texts[j]);
            const auto a = NPMVersion::parse(texts[i]);
            const auto b = NPMVersion::parse(texts[j]);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(*a < *b, i < j);
            EXPECT_EQ(*a == *b, i == j);
            const auto viewA = NPMVersionText::parse(texts[i]);
            const auto viewB = NPMVersionText::parse(texts[j]);
            EXPECT_EQ(*viewA <=> *viewB, *a <=> *b);
            EXPECT_EQ(*viewA == *viewB, i == j);
        }
    }
}

TEST(NPMVersion, Precedence) {
    expectAscending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                     "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0",
                     "1.10.0", "2.0.0"});
    // Identifiers by character code, numeric ones below all others.
    expectAscending(
        {"1.0.0-1", "1.0.0-2", "1.0.0-10", "1.0.0--", "1.0.0-0a", "1.0.0-Beta", "1.0.0-alpha"});
    // A higher core wins over any pre-release.
    expectAscending({"1.2.3", "1.2.4-rc.1", "1.2.4"});
}

TEST(NPMVersion, BuildMetadataIsIgnored) {
    EXPECT_EQ(NPMVersion::parse("1.2.3+build.7"), NPMVersion::parse("1.2.3"));
    const auto a = NPMVersion::parse("1.2.3-rc.1+a");
    const auto b = NPMVersion::parse("1.2.3-rc.1+b");
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(std::hash<NPMVersion>{}(*a), std::hash<NPMVersion>{}(*b));
    EXPECT_EQ(*NPMVersionText::parse("1.2.3+x"), *NPMVersionText::parse("1.2.3"));
    EXPECT_TRUE(*a <= *b && *a >= *b);
}

TEST(NPMVersion, CoresOfDifferentLengthsOrderLexicographically) {
    const NPMVersion shortCore{{1, 2}, {}};
    const NPMVersion longCore{{1, 2, 0}, {}};
    EXPECT_LT(shortCore, longCore);
    EXPECT_NE(shortCore, longCore);
    // Pre-release identifiers are not consulted when the cores differ.
    EXPECT_LT((NPMVersion{{1, 2}, {}}), (NPMVersion{{1, 2, 0}, {"alpha"}}));
    EXPECT_GT((NPMVersion{{1, 3}, {}}), (NPMVersion{{1, 2, 9}, {}}));
}

TEST(NPMVersion, RangeCharacterTest) {
    for (const std::string text :
         {"", ">=18.0.0", "^14.17.0 || >=16", "18.x", ">= 16 < 21", "*", "~1.2.3 - 2.X", "v1"}) {
        EXPECT_FALSE(containsCharactersOutsideNPMRangeSet(text)) << text;
    }
    for (const std::string text :
         {"latest", "npm:other", ">=16\t", ">=16\n<18", "1.0.0\r", ">=1.0.0 ≥", "1,2", "(1)"}) {
        EXPECT_TRUE(containsCharactersOutsideNPMRangeSet(text)) << text;
    }
}

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

// The version grammar as a regular expression; the reader must accept exactly what it accepts,
// less the pre-release identifiers with leading zeros that the grammar lets through.
constexpr std::string_view grammar =
    R"(^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*))"
    R"((?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?$)";

bool hasLeadingZeroIdentifier(std::string_view prerelease) {
    while (!prerelease.empty()) {
        const std::size_t dot = prerelease.find('.');
        const std::string_view identifier = prerelease.substr(0, dot);
        if (identifier.size() > 1 && identifier[0] == '0' &&
            identifier.find_first_not_of("0123456789") == std::string_view::npos) {
            return true;
        }
        prerelease =
            dot == std::string_view::npos ? std::string_view() : prerelease.substr(dot + 1);
    }
    return false;
}

TEST(NPMVersion, AgreesWithTheGrammarOnGeneratedTexts) {
    const Regex regex(grammar);
    const std::vector<std::string> tokens = {"0", "1", "01", "12", ".", ".", "-",
                                             "-", "+", "a",  "rc", "Z", "v", " "};
    std::mt19937 random(2);
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> length(0, 7);
    std::size_t acceptedCount = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = round % 3 == 0 ? "" : (round % 3 == 1 ? "1.2.3" : "1.2.3-");
        for (int count = length(random); count > 0; --count) {
            text += tokens[pick(random)];
        }
        SCOPED_TRACE(text);
        const auto match = regex.firstMatch(text);
        const bool expected = match && match->range().length == text.size() &&
                              !hasLeadingZeroIdentifier(match->group(text, 4));
        const auto version = NPMVersion::parse(text);
        ASSERT_EQ(version.has_value(), expected);
        if (version) {
            ++acceptedCount;
            EXPECT_EQ(version->core, (Core{std::stoll(std::string(match->group(text, 1))),
                                           std::stoll(std::string(match->group(text, 2))),
                                           std::stoll(std::string(match->group(text, 3)))}));
            EXPECT_EQ(NPMVersionText::parse(text)->prereleaseText(), match->group(text, 4));
        }
    }
    EXPECT_GT(acceptedCount, 2000u);
}

} // namespace
} // namespace veltrane
