#include "Veltrane/Support/Regex.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using Groups = std::vector<std::optional<std::string>>;

Groups groupTexts(const Regex::Match& match, std::string_view subject) {
    Groups texts;
    for (std::size_t i = 0; i < match.groups.size(); ++i) {
        if (match.groups[i]) {
            texts.emplace_back(std::string(match.group(subject, i)));
        } else {
            texts.emplace_back(std::nullopt);
        }
    }
    return texts;
}

std::vector<std::pair<std::size_t, std::size_t>> ranges(const std::vector<Regex::Match>& matches) {
    std::vector<std::pair<std::size_t, std::size_t>> result;
    for (const auto& match : matches) {
        result.emplace_back(match.range().location, match.range().length);
    }
    return result;
}

TEST(Regex, FirstMatchAndGroups) {
    const struct {
        std::string pattern;
        std::string subject;
        std::optional<Groups> expected;
    } cases[] = {
        {R"((\d+)\.(\d+)(?:\.(\d+))?)", "Version 10.2 beta",
         Groups{"10.2", "10", "2", std::nullopt}},
        {R"((\d+)\.(\d+)(?:\.(\d+))?)", "v1.22.333", Groups{"1.22.333", "1", "22", "333"}},
        {"(a)|(b)", "xb", Groups{"b", std::nullopt, "b"}},
        {"(x)?y", "y", Groups{"y", std::nullopt}},
        {R"(\w+)", "été!", Groups{"été"}},
        {R"(\d)", "\u0663", Groups{"\u0663"}}, // Unicode digits count with UCP
        {"(?<name>[a-z]+)-(\\d+)", "tool-42", Groups{"tool-42", "tool", "42"}},
        {"missing", "nothing here", std::nullopt},
        {"", "", Groups{""}},
    };
    for (const auto& c : cases) {
        const Regex regex(c.pattern);
        const auto match = regex.firstMatch(c.subject);
        ASSERT_EQ(match.has_value(), c.expected.has_value()) << c.pattern;
        if (match) {
            EXPECT_EQ(match->groups.size(), regex.captureGroupCount() + 1) << c.pattern;
            EXPECT_EQ(groupTexts(*match, c.subject), *c.expected) << c.pattern;
        }
        EXPECT_EQ(regex.matches(c.subject), c.expected.has_value()) << c.pattern;
    }
}

TEST(Regex, RangesAreByteOffsetsIntoUtf8) {
    const std::string subject = "café crème";
    const auto match = Regex("cr(è)me").firstMatch(subject);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->range().location, 6u);
    EXPECT_EQ(match->range().length, 6u);
    ASSERT_TRUE(match->groups[1]);
    EXPECT_EQ(match->groups[1]->location, 8u);
    EXPECT_EQ(match->groups[1]->length, 2u);
    EXPECT_EQ(match->group(subject, 1), "è");
    EXPECT_EQ(match->group(subject, 7), "");

    // A start offset is a byte offset too; lookbehind still sees the text before it.
    const Regex digitAfterA("(?<=a)\\d");
    const auto later = digitAfterA.firstMatch("a1a2", 2);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->range().location, 3u);
    EXPECT_FALSE(Regex("x").firstMatch("abc", 4));
}

TEST(Regex, OptionsAndUnicodeLineEndings) {
    Regex::Options caseless;
    caseless.caseInsensitive = true;
    EXPECT_TRUE(Regex("école", caseless).matches("ÉCOLE"));
    EXPECT_FALSE(Regex("école").matches("ÉCOLE"));
    EXPECT_TRUE(Regex("STRAẞE", caseless).matches("straße"));

    Regex::Options lines;
    lines.anchorsMatchLines = true;
    for (const std::string subject : {"a\r\nb", "a\u2028b", "a\u0085b", "a\rb"}) {
        const auto match = Regex("^b", lines).firstMatch(subject);
        ASSERT_TRUE(match) << subject;
        EXPECT_EQ(match->range().location, subject.size() - 1) << subject;
        EXPECT_FALSE(Regex("^b").matches(subject)) << subject;
        // "$" before any line ending, "." never across one unless asked.
        EXPECT_TRUE(Regex("a$", lines).matches(subject)) << subject;
        EXPECT_FALSE(Regex("a.b").matches(subject)) << subject;
    }
    Regex::Options dotAll;
    dotAll.dotMatchesLineSeparators = true;
    EXPECT_TRUE(Regex("a.b", dotAll).matches("a\u2028b"));
    // Without the option "$" still matches before a final line ending only.
    EXPECT_TRUE(Regex("b$").matches("ab\r\n"));
    EXPECT_FALSE(Regex("a$").matches("a\nb"));
}

TEST(Regex, AllMatchesStepsOverEmptyMatchesByCharacter) {
    EXPECT_EQ(ranges(Regex("x*").allMatches("axb")),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 1}, {2, 0}, {3, 0}}));
    // "é" is two bytes: the empty matches fall on character boundaries only.
    EXPECT_EQ(ranges(Regex("").allMatches("é€")),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {2, 0}, {5, 0}}));
    EXPECT_EQ(ranges(Regex("\\d+").allMatches("1.22.333")),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {2, 2}, {5, 3}}));
    EXPECT_TRUE(Regex("z").allMatches("abc").empty());
}

TEST(Regex, MatchesEntirelyBacktracksIntoAlternatives) {
    const struct {
        std::string pattern;
        std::string subject;
        bool expected;
    } cases[] = {
        {"a|ab", "ab", true},        {"\\d+", "12", true},   {"\\d+", "12a", false},
        {"\\d+", "a12", false},      {"ab$", "ab\n", false}, {"", "", true},
        {"[0-9.]+", "1.2.10", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Regex(c.pattern).matchesEntirely(c.subject), c.expected)
            << c.pattern << " / " << c.subject;
    }
}

TEST(Regex, ReplacementTemplates) {
    const struct {
        std::string pattern;
        std::string subject;
        std::string replacement;
        std::string expected;
    } cases[] = {
        {"(\\d+)", "v12 and 3", "<$1>", "v<12> and <3>"},
        {"(\\d+)", "v12", "$0$0", "v1212"},
        // Only as many digits as name an existing group.
        {"(\\d+)", "v12", "$10", "v120"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "$10$1", "ja"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "$11", "a1"},
        // A group that does not exist or did not take part inserts nothing.
        {"(\\d+)", "v12", "[$5]", "v[]"},
        {"(x)?(\\d)", "a1", "[$1$2]", "a[1]"},
        // Backslash makes the next character literal; a lone "$" is literal.
        {"(\\d+)", "v12", "\\$1", "v$1"},
        {"(\\d+)", "v12", "\\\\$1", "v\\12"},
        {"(\\d+)", "v12", "$ $x", "v$ $x"},
        {"(\\d+)", "v12", "x\\", "vx"},
        {"é", "café crème", "e", "cafe crème"},
        // Empty matches: one replacement between every pair of characters, no endless loop.
        {"x*", "abc", "-", "-a-b-c-"},
        {"x*", "é", "-", "-é-"},
        {"\\s+", "  Photo   Studio ", " ", " Photo Studio "},
        {"none", "unchanged", "x", "unchanged"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Regex(c.pattern).replacingMatches(c.subject, c.replacement), c.expected)
            << c.pattern << " / " << c.replacement;
    }
}

TEST(Regex, CatastrophicBacktrackingIsReportedNotTakenForNoMatch) {
    // Without the match limits this takes about 2^33 steps.
    const std::string subject = std::string(33, 'a') + "!";
    const Regex nested("^(a+)+$");
    const auto expectLimit = [](const auto& search) {
        try {
            search();
            ADD_FAILURE() << "the search passed for finished";
        } catch (const RegexLimitError& error) {
            EXPECT_EQ(error.position(), 0u);
            EXPECT_NE(error.debugDescription().find("limitReached"), std::string::npos);
        }
    };
    expectLimit([&] { (void)nested.matches(subject); });
    expectLimit([&] { (void)nested.firstMatch(subject); });
    expectLimit([&] { (void)nested.allMatches(subject); });
    expectLimit([&] { (void)nested.replacingMatches(subject, "x"); });
    // Anchoring at match time runs the interpreter rather than JIT code: bounded as well.
    expectLimit([&] { (void)Regex("(a+)+").matchesEntirely(subject); });
    expectLimit([&] { (void)Regex("(a|aa)+$").matches(std::string(60, 'a') + "!"); });
    // The same regex still works afterwards on the same thread.
    EXPECT_TRUE(nested.matches("aaaa"));
    EXPECT_FALSE(nested.matches("aaab"));
}

TEST(Regex, ReplacementWithinLimitsSaysWhereItStopped) {
    const Regex pattern(R"(x(\d)|(a+)+$)");
    const std::string subject = "x1 x2 " + std::string(33, 'a') + "!";
    const Regex::PartialReplacement partial = pattern.replacingMatchesWithinLimits(subject, "y$1");
    // Both matches before the run are replaced; the search from the end of the second gave up.
    EXPECT_EQ(partial.text, "y1 y2");
    EXPECT_EQ(partial.unsearchedFrom, std::optional<std::size_t>(5));
    try {
        (void)pattern.replacingMatches(subject, "y$1");
        ADD_FAILURE() << "the replacement passed for finished";
    } catch (const RegexLimitError& error) {
        EXPECT_EQ(error.position(), 5u);
    }

    const Regex::PartialReplacement finished =
        pattern.replacingMatchesWithinLimits("x1 and x2 end", "y$1");
    EXPECT_EQ(finished.text, "y1 and y2 end");
    EXPECT_FALSE(finished.unsearchedFrom);
}

TEST(Regex, LimitsLeaveRealisticLongSubjectsAlone) {
    // A download page of a few hundred kilobytes with the link near the end.
    std::string page;
    for (int i = 0; i < 5000; ++i) {
        page += "<p class=\"note\">Release notes line " + std::to_string(i) + "</p>\n";
    }
    page += "<a href=\"https://downloads.example.com/Zettel-4.2.1.zip\">Download</a>\n";
    const Regex link(R"re(href="([^"]+\.zip)")re");
    const auto match = link.firstMatch(page);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->group(page, 1), "https://downloads.example.com/Zettel-4.2.1.zip");
    EXPECT_EQ(Regex("Release notes line \\d+").allMatches(page).size(), 5000u);
    // A repeated group over a couple of thousand characters, by JIT code and by the interpreter.
    const std::string tail = page.substr(page.size() - 2000);
    EXPECT_TRUE(Regex("(?:[^<]|<[^a])*<a ").matches(tail));
    EXPECT_TRUE(Regex("(?:[^<]|<[^a])*<a [^\n]*\n").matchesEntirely(tail));
}

TEST(Regex, InvalidPatternThrowsWithMessageAndOffset) {
    const struct {
        std::string pattern;
        std::string offset;
    } cases[] = {{"(abc", "offset: 4"},
                 {"a{2,1}", "offset: 5"},
                 {"[z-a]", "offset: 3"},
                 {"\\C", "offset: 2"},
                 {"\xFF", "offset: 0"}};
    for (const auto& c : cases) {
        try {
            Regex regex(c.pattern);
            ADD_FAILURE() << "compiled: " << c.pattern;
        } catch (const RegexError& error) {
            EXPECT_NE(std::string(error.what()).find(c.pattern), std::string::npos);
            EXPECT_NE(error.debugDescription().find(c.offset), std::string::npos)
                << error.debugDescription();
            EXPECT_NE(error.debugDescription().find("message: \""), std::string::npos);
        }
    }
    try {
        Regex regex("(abc");
        ADD_FAILURE() << "compiled: (abc";
    } catch (const RegexError& error) {
        EXPECT_NE(error.debugDescription().find("missing closing parenthesis"), std::string::npos)
            << error.debugDescription();
    }
}

TEST(Regex, InvalidUtf8SubjectIsNoMatch) {
    const std::string subject = "a\xFF"
                                "b a";
    const Regex letter("a");
    EXPECT_FALSE(letter.firstMatch(subject));
    EXPECT_FALSE(letter.matches(subject));
    EXPECT_TRUE(letter.allMatches(subject).empty());
    EXPECT_FALSE(Regex(".*").matchesEntirely(subject));
    EXPECT_EQ(letter.replacingMatches(subject, "x"), subject);
    // A start offset inside a character is no match either.
    EXPECT_FALSE(Regex(".").firstMatch("é", 1));
    EXPECT_TRUE(Regex(".").firstMatch("é", 0));
}

TEST(Regex, EscapedPatternMatchesItsTextLiterally) {
    const std::string text = "a.b*c+?^$|(x)[y]{2}\\ #-/é\n";
    const std::string escaped = Regex::escapedPattern(text);
    EXPECT_TRUE(Regex(escaped).matchesEntirely(text)) << escaped;
    EXPECT_FALSE(Regex(escaped).matches("aXbbbc+?^$|(x)[y]{2}\\ #-/é\n"));
    // Also under the extended syntax, where unescaped white space and "#" would be dropped.
    EXPECT_TRUE(Regex("(?x)" + escaped).matchesEntirely(text)) << escaped;
    EXPECT_EQ(Regex::escapedPattern("Photo_Studio 2"), "Photo_Studio\\ 2");
}

TEST(Regex, SharedBetweenThreadsAndMovable) {
    Regex moved(R"((\d+)\.(\d+))");
    const Regex regex = std::move(moved);
    EXPECT_EQ(regex.pattern(), R"((\d+)\.(\d+))");
    EXPECT_EQ(regex.captureGroupCount(), 2u);

    std::vector<std::string> subjects;
    for (int i = 0; i < 8; ++i) {
        subjects.push_back("build " + std::to_string(i) + "." + std::to_string(i * 10) + " and " +
                           std::to_string(i + 1) + ".0");
    }
    std::vector<std::size_t> counts(subjects.size());
    std::vector<std::string> replaced(subjects.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < subjects.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                counts[t] = regex.allMatches(subjects[t]).size();
                replaced[t] = regex.replacingMatches(subjects[t], "$2.$1");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < subjects.size(); ++t) {
        EXPECT_EQ(counts[t], 2u);
        EXPECT_EQ(replaced[t], "build " + std::to_string(t * 10) + "." + std::to_string(t) +
                                   " and 0." + std::to_string(t + 1));
    }
}

} // namespace
} // namespace veltrane
