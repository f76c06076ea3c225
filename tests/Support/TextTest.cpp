#include "Veltrane/Support/Text.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane::text {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Text, TrimmedRemovesUnicodeWhiteSpaceAtBothEnds) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"  Photo Studio \t\r\n", "Photo Studio"},
        {"\u00A0\u3000Zettel\u2028\u2029", "Zettel"},
        {"\u0085\u2003x y\u202F\u205F", "x y"},
        {"   \t\n", ""},
        {"", ""},
        {"inner  space", "inner  space"},
        // Zero-width space is a format character, not white space.
        {"\u200B name \u200B", "\u200B name \u200B"},
        // Ill-formed bytes are U+FFFD, never white space; the result is valid UTF-8. A lone
        // trail byte 0x85 is not NEL, and a cut-off U+2028 at the end is not a line separator.
        {" \xFFname ", kReplacement + "name"},
        {"\x85 x", kReplacement + " x"},
        {"x \xE2\x80", "x " + kReplacement},
        {"\xC2\xA0\xC2", kReplacement},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmed(c.input), c.expected) << c.input;
    }
}

TEST(Text, CharacterClasses) {
    const struct {
        char32_t c;
        bool whitespace;
        bool number;
    } cases[] = {
        {U' ', true, false},
        {U'\t', true, false},
        {U'\u00A0', true, false},
        {U'\u0085', true, false},
        {U'\u2028', true, false},
        {U'\u3000', true, false},
        {U'\u200B', false, false},
        {U'x', false, false},
        {U'7', false, true},
        {U'\u0663', false, true}, // Arabic-Indic digit three
        {U'\u00BD', false, true}, // vulgar fraction one half
        {U'\u216B', false, true}, // Roman numeral twelve
        {U'\u00B2', false, true}, // superscript two
        {char32_t{0x110000}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWhitespaceOrNewline(c.c), c.whitespace) << std::hex << std::uint32_t(c.c);
        EXPECT_EQ(isNumberCharacter(c.c), c.number) << std::hex << std::uint32_t(c.c);
    }
}

TEST(Text, FullCaseMapping) {
    const struct {
        std::string input;
        std::string lower;
        std::string upper;
    } cases[] = {
        {"MiXeD 1.2-beta", "mixed 1.2-beta", "MIXED 1.2-BETA"},
        {"ÉCOLE Ångström", "école ångström", "ÉCOLE ÅNGSTRÖM"},
        {"straße", "straße", "STRASSE"},
        // Final sigma depends on context; "ŉ" upper-cases to two code points.
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2", "\u039F\u0394\u039F\u03A3"},
        {"ŉ", "ŉ", "ʼN"},
        // Root locale, not Turkish: dotted capital I keeps its dot as a combining mark.
        {"İ", "i\u0307", "İ"},
        {"A\xFF", "a" + kReplacement, "A" + kReplacement},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowercased(c.input), c.lower) << c.input;
        EXPECT_EQ(uppercased(c.input), c.upper) << c.input;
    }
    EXPECT_EQ(lowercased("\u03A3\u0391\u03A3 \u0391\u03A3"), "\u03C3\u03B1\u03C2 \u03B1\u03C2");
}

TEST(Text, ComparisonIgnoringCaseAndDiacritics) {
    const struct {
        std::string a;
        std::string b;
        int expected;
    } cases[] = {
        {"Résumé", "resume", 0},  {"É", "e\u0301", 0},
        {"straße", "STRASSE", 0}, {"Ångström", "angstrom", 0},
        {"Photo", "PHOTO", 0},    {"", "", 0},
        {"apple", "Banana", -1},  {"Zebra", "apple", 1},
        {"éa", "eb", -1},         {"abc", "ab", 1},
        {"naïve", "naive2", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareIgnoringCaseAndDiacritics(c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(compareIgnoringCaseAndDiacritics(c.b, c.a), -c.expected) << c.b << " / " << c.a;
        EXPECT_EQ(equalsIgnoringCaseAndDiacritics(c.a, c.b), c.expected == 0) << c.a;
    }
}

TEST(Text, PrefixAndContainsIgnoringCaseAndDiacritics) {
    const struct {
        std::string text;
        std::string needle;
        bool prefix;
        bool contains;
    } cases[] = {
        {"ÉCOLE Normale", "eco", true, true},
        {"ÉCOLE Normale", "NORMALE", false, true},
        {"Mon Café Élégant", "cafe ele", false, true},
        {"Straße", "STRASS", true, true},
        {"STRASSE", "straß", true, true},
        {"Straße", "ss", false, true},
        {"résumé", "resumes", false, false},
        {"Hello World", "WORLD", false, true},
        {"Hello World", "worlds", false, false},
        {"e\u0301cole", "éc", true, true},
        {"abc", "", true, true},
        {"", "a", false, false},
        {"ab", "abc", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasPrefixIgnoringCaseAndDiacritics(c.text, c.needle), c.prefix)
            << c.text << " / " << c.needle;
        EXPECT_EQ(containsIgnoringCaseAndDiacritics(c.text, c.needle), c.contains)
            << c.text << " / " << c.needle;
    }
}

TEST(Text, LocalizedStandardCompareIsNaturalOrder) {
    const struct {
        std::string a;
        std::string b;
        int expected;
    } cases[] = {
        {"file2", "file10", -1},
        {"Version 1.9", "Version 1.10", -1},
        {"item 2", "Item 10", -1},
        {"apple", "Zebra", -1},
        {"a", "á", -1},
        {"á", "b", -1},
        {"Ärger", "Arzt", -1},
        {"é", "e\u0301", 0},
        {"same", "same", 0},
        {"", "a", -1},
        // Case is only a tie-break, and lowercase comes first.
        {"abc", "ABC", -1},
        {"file2", "File2", -1},
        {"File2", "file10", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localizedStandardCompare(c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(localizedStandardCompare(c.b, c.a), -c.expected) << c.b << " / " << c.a;
    }
    // Ill-formed bytes order like U+FFFD instead of failing.
    EXPECT_EQ(localizedStandardCompare("a\xFF", "a\uFFFD"), 0);
}

TEST(Text, LocalizedCaseInsensitiveCompareIgnoresCaseButNotDiacritics) {
    const struct {
        std::string a;
        std::string b;
        int expected;
    } cases[] = {
        {"apple", "APPLE", 0},  {"Éclair", "eclair", 1}, {"resume", "résumé", -1},
        {"rest", "résumé", -1}, {"file10", "file2", -1}, // no numeric ordering
        {"Zebra", "apple", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localizedCaseInsensitiveCompare(c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(localizedCaseInsensitiveCompare(c.b, c.a), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(Text, SortByLocalizedStandardIsStableAndWorksOnEveryThread) {
    struct Item {
        std::string name;
        int id;
    };
    const std::vector<Item> input = {{"file10", 1}, {"File2", 2}, {"file2", 3}, {"file1", 4},
                                     {"file2", 5},  {"Écran", 6}, {"ecran", 7}};
    const std::vector<int> expectedIds = {7, 6, 4, 3, 5, 2, 1};

    auto sortedIds = [&] {
        std::vector<Item> items = input;
        sortByLocalizedStandard(items, [](const Item& item) { return item.name; });
        std::vector<int> ids;
        for (const Item& item : items) {
            ids.push_back(item.id);
        }
        return ids;
    };
    EXPECT_EQ(sortedIds(), expectedIds);

    // Each thread gets its own collator; all of them must agree.
    std::vector<std::vector<int>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                result = sortedIds();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expectedIds);
    }
}

TEST(Text, GraphemeClusters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string flags = "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA";
    const struct {
        std::string text;
        std::size_t count;
        std::size_t limit;
        std::string truncated;
    } cases[] = {
        {"", 0, 3, ""},
        {"abc", 3, 2, "ab"},
        {"abc", 3, 10, "abc"},
        {"abc", 3, 0, ""},
        {"a\r\nb", 3, 2, "a\r\n"},
        {"e\u0301e\u0301x", 3, 2, "e\u0301e\u0301"},
        {family + "x", 2, 1, family},
        {flags, 2, 1, "\U0001F1EB\U0001F1F7"},
        // Each ill-formed byte is one U+FFFD; the truncated text is valid UTF-8.
        {"\xFF\xFE"
         "a",
         3, 1, kReplacement},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
        EXPECT_EQ(truncatedToGraphemes(c.text, c.limit), c.truncated) << c.text;
    }
}

} // namespace
} // namespace veltrane::text

namespace veltrane::text {
namespace {

TEST(TextUTF8, ValidityAndRepair) {
    struct Case {
        std::string_view text;
        bool valid;
        std::string_view repaired;
    };
    const Case cases[] = {
        {"plain", true, "plain"},
        {"caf\xC3\xA9", true, "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
        {"bad\xFFtail", false, "bad\xEF\xBF\xBDtail"},
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong "/"
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"cut\xE2\x82", false, "cut\xEF\xBF\xBD"},
        // Past whole words of ASCII, and across a word's end.
        {"eightchr sixteen\xFF", false, "eightchr sixteen\xEF\xBF\xBD"},
        {"sevench\xC3\xA9 and more", true, "sevench\xC3\xA9 and more"},
        {"sevench\xC3", false, "sevench\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUTF8(c.text), c.valid) << c.text;
        EXPECT_EQ(repairedUTF8(c.text), c.repaired) << c.text;
    }
    EXPECT_EQ(validUTF8SequenceLength("a\xC3\xA9", 1), 2u);
    EXPECT_EQ(validUTF8SequenceLength("a", 5), 0u);
}

TEST(TextCase, EqualsIgnoringCaseKeepsDiacritics) {
    EXPECT_TRUE(equalsIgnoringCase("COM.Example.App", "com.example.app"));
    EXPECT_TRUE(equalsIgnoringCase("ÉCOLE", "école"));
    EXPECT_FALSE(equalsIgnoringCase("ecole", "école"));
    EXPECT_FALSE(equalsIgnoringCase("abc", "abcd"));
}

} // namespace
} // namespace veltrane::text
