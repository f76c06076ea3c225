#include "Veltrane/Model/ReleaseNotesMarkdown.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <random>

#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

using Notes = ReleaseNotesMarkdown;
using Block = ReleaseNotesMarkdown::Block;

std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t index = 0; index < count; ++index) {
        out += piece;
    }
    return out;
}

TEST(ReleaseNotesMarkdownTest, DecodesNumericAndNamedEntitiesInOnePass) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"&#65;&#x41;&#x4a;", "AAJ"},
        {"&#13;&#0;&#xD800;&#1114112;&#X41;&#99999999999;", "&#13;&#0;&#xD800;&#1114112;&#X41;&#99999999999;"},
        {"a&#9;b&#10;c", "a\tb\nc"},
        {"&nbsp;&amp;&lt;&gt;&quot;&apos;", " &<>\"'"},
        {"&ndash;&mdash;&hellip;&bull;", "\u2013\u2014\u2026\u2022"},
        {"&AMP; &unknown; & amp; &#; &#x;", "&AMP; &unknown; & amp; &#; &#x;"},
        // One pass: the decoded ampersand does not start another entity.
        {"&amp;amp; &amp;lt;", "&amp; &lt;"},
        {"&&amp;", "&&"},
        {"&#128512;", "\U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Notes::decodingHTMLEntities(c.input), c.expected) << c.input;
    }
}

TEST(ReleaseNotesMarkdownTest, CleansHTMLIntoLines) {
    const struct {
        std::string input;
        std::optional<std::string> expected;
    } cases[] = {
        {"<p>One</p><p>Two</p>", "One\nTwo"},
        {"<ul><li>A</li><li>B</li></ul>", "A\nB"},
        {"Fixed <b>crash</b>", "Fixed crash"},
        {"Line<br>two<BR/>three<br />", "Line\ntwo\nthree"},
        {"<h2>Title</h2>\n\n\n<div>  spaced \t  out  </div>", "Title\nspaced out"},
        {"Before<!-- hidden <p>x</p> -->After", "BeforeAfter"},
        {"A<script type=x>alert(1)</script>B<STYLE>p{}</style >C", "ABC"},
        {"Open<script>never closed\n<p>gone</p>", "Open"},
        // Decoded twice: an escaped entity ends as its character, and escaped tags are removed.
        {"Save &amp;amp; quit", "Save & quit"},
        {"&lt;p&gt;Escaped&lt;/p&gt;", "Escaped"},
        {"Keep 3 < 4 and x>y", "Keep 3 < 4 and x>y"},
        {"<p> </p><!-- only a comment --><br>", std::nullopt},
        {"   \n\t ", std::nullopt},
        {"a\r\nb\u2028c", "a\nb\nc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Notes::plainText(c.input), c.expected) << c.input;
    }
    EXPECT_EQ(Notes::plainText(std::nullopt), std::nullopt);
}

TEST(ReleaseNotesMarkdownTest, KeepsMarkdownAsWrittenOnceALineLooksLikeMarkdown) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"Fixed <b>crash</b>\n- Faster sync", "Fixed <b>crash</b>\n- Faster sync"},
        {"\n  ## Changes\n\nFixed <b>crash</b>  \n", "## Changes\n\nFixed <b>crash</b>"},
        {"Intro\n12) Numbered", "Intro\n12) Numbered"},
        {"```\ncode\n```", "```\ncode\n```"},
        // A hash that runs into the word is no heading, so the text is HTML.
        {"#hashtag <i>x</i>", "#hashtag x"},
        {"####### seven <b>x</b>", "####### seven x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Notes::plainText(c.input), c.expected) << c.input;
    }
}

TEST(ReleaseNotesMarkdownTest, CutsLongTextsToTheCharacterLimit) {
    // Multi-byte characters show that the limit counts characters, not bytes.
    const std::string html = repeated("\u00e9", 5000);
    const auto cleaned = Notes::plainText(html);
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(text::graphemeCount(*cleaned), Notes::maximumCharacters);
    EXPECT_EQ(*cleaned, repeated("\u00e9", 4000));

    const auto markdown = Notes::plainText("- " + repeated("x", 5000));
    ASSERT_TRUE(markdown);
    EXPECT_EQ(markdown->size(), Notes::maximumCharacters);

    const auto blocks = Notes::blocks(repeated("y", 5000));
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_EQ(blocks[0].text.size(), Notes::maximumCharacters);
}

TEST(ReleaseNotesMarkdownTest, HostileMarkupNeverThrowsAndNeverLeaksTags) {
    // Thousands of unclosed comments make the lazy comment pattern work quadratically.
    const std::string hostile = repeated("<!-- <b>", 200000);
    std::optional<std::string> cleaned;
    EXPECT_NO_THROW(cleaned = Notes::plainText(hostile));
    if (cleaned) {
        EXPECT_EQ(cleaned->find("<b>"), std::string::npos);
    }
    // Ill-formed UTF-8 is repaired, so the tags around it are still removed.
    EXPECT_EQ(Notes::plainText(std::string("<b>A\xff</b>")), "A\uFFFD");
}

// The cleaner as its rules are written, with a pattern matcher for every step; the cleaner itself
// scans for tags by hand and must give the same text.
std::optional<std::string> cleanedByPatterns(std::string text) {
    text = Notes::decodingHTMLEntities(Notes::decodingHTMLEntities(text));
    text = Regex("(?is)<!--.*?-->").replacingMatches(text, "");
    text = Regex("(?is)<(script|style)\\b[^>]*>.*?(?:</\\1\\s*>|$)").replacingMatches(text, "");
    const auto cut = [](const std::string& result) -> std::optional<std::string> {
        if (result.empty()) {
            return std::nullopt;
        }
        return text::truncatedToGraphemes(result, Notes::maximumCharacters);
    };
    if (Regex("(?m)^\\s*(?:#{1,6}\\s|```|[-*+]\\s|\\d+[.)]\\s)").matches(text)) {
        return cut(text::trimmed(text));
    }
    text = Regex("(?i)<br\\s*/?>|</(?:p|div|li|h[1-6]|tr)\\s*>|<li\\b[^>]*>")
               .replacingMatches(text, "\n");
    text = Regex("(?s)</?[A-Za-z][^>]*>").replacingMatches(text, " ");
    // Lines at every newline character; words at white space.
    const Regex lineBreaks("\\R");
    const Regex spaces("[\\h\\v]+");
    std::string joined;
    for (const auto& line : [&] {
             std::vector<std::string> lines;
             std::size_t start = 0;
             for (const auto& match : lineBreaks.allMatches(text)) {
                 lines.push_back(text.substr(start, match.range().location - start));
                 start = match.range().location + match.range().length;
             }
             lines.push_back(text.substr(start));
             return lines;
         }()) {
        const std::string words = text::trimmed(spaces.replacingMatches(line, " "));
        if (!words.empty()) {
            joined += (joined.empty() ? "" : "\n") + words;
        }
    }
    return cut(joined);
}

TEST(ReleaseNotesMarkdownTest, CleansAsTheWrittenPatternsDo) {
    const std::vector<std::string> pieces = {
        "<br>", "<BR />", "<br/ >", "</p>", "</P >", "</div\t>", "</li>", "</h3>", "</h7>",
        "</tr>", "</pre>", "<li>", "<LI class=\"a\">", "<link rel=x>", "<li", "<b>", "</b>",
        "<a href=\"/x\">", "< b>", "</ >", "<", ">", "/", " ", "  ", "\t", "\n", "\r\n",
        "\u00a0", "\u2028", "\u0085", "\u3000", "-", "- ", "* ", "1. ", "12)", "#", "## ",
        "```", "&amp;", "&amp;lt;b&amp;gt;", "&lt;", "&#10;", "&nbsp;", "x", "Word", "\u00e9",
        "\U0001F600", "<!--", "-->", "<script>", "</script>", "<style x>", "</STYLE >",
        "#\u0085", "-\u00a0", "3.\u2028", "\v", "<br\u00a0>", "</p\u0085>"};
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const auto length = random() % 24;
        for (std::size_t index = 0; index < length; ++index) {
            text += pieces[random() % pieces.size()];
        }
        EXPECT_EQ(Notes::plainText(text), cleanedByPatterns(text)) << text;
    }
}

TEST(ReleaseNotesMarkdownTest, SplitsMarkdownIntoBlocks) {
    using B = Notes::Bullet;
    const std::vector<Block> expected = {
        {Notes::Heading{3}, "Added  twice"},
        {Notes::Paragraph{}, "####### seven"},
        {Notes::Paragraph{}, "#word"},
        {B{"\u2022"}, "dash"},
        {B{"\u2022"}, "star"},
        {B{"\u2022"}, "plus"},
        {B{"12)"}, "twelve"},
        {B{"3."}, "three"},
        {Notes::Quote{}, "quoted"},
        {Notes::Paragraph{}, ">not a quote"},
        {Notes::Code{}, "  indented\n\nafter blank"},
        {Notes::Paragraph{}, "Last line"},
    };
    const std::string text = "### Added  twice\n"
                             "####### seven\n"
                             "#word\n"
                             "\n"
                             "  - dash\n"
                             "* star\n"
                             "+ plus\n"
                             "12) twelve\n"
                             "3.\tthree\n"
                             "> quoted\n"
                             ">not a quote\n"
                             "``` swift\n"
                             "  indented\n"
                             "\n"
                             "after blank\n"
                             "```ignored\n"
                             "Last line";
    EXPECT_EQ(Notes::blocks(text), expected);
}

TEST(ReleaseNotesMarkdownTest, UnclosedFenceTakesEveryFollowingLine) {
    const std::vector<Block> expected = {
        {Notes::Paragraph{}, "Intro"},
        {Notes::Code{}, "a\n\n# not a heading\n"},
    };
    EXPECT_EQ(Notes::blocks("Intro\n```\na\n\n# not a heading\n"), expected);
    EXPECT_TRUE(Notes::blocks(" \n\t\n").empty());
}

TEST(ReleaseNotesMarkdownTest, UpgradesAndResolvesLinksToHTTPS) {
    const auto url = [](std::string_view text) { return *URL::fromString(text); };
    const struct {
        std::string input;
        std::optional<std::string> expected;
    } upgrades[] = {
        {"https://example.com/notes", "https://example.com/notes"},
        {"HTTP://example.com/a?b=1#c", "https://example.com/a?b=1#c"},
        {"ftp://example.com/file", std::nullopt},
        {"http:///no-host", std::nullopt},
        {"https:///no-host", std::nullopt},
        {"/relative", std::nullopt},
    };
    for (const auto& c : upgrades) {
        const auto upgraded = httpsUpgradedURL(url(c.input));
        EXPECT_EQ(upgraded ? std::optional(upgraded->absoluteString()) : std::nullopt, c.expected)
            << c.input;
        EXPECT_EQ(secureFeedURL(url(c.input)), upgraded) << c.input;
    }

    const std::optional<URL> base = url("https://example.com/app/feed.xml");
    const struct {
        std::string link;
        std::optional<URL> base;
        std::optional<std::string> expected;
    } links[] = {
        {"notes/2.0.html", base, "https://example.com/app/notes/2.0.html"},
        {"/root.html", base, "https://example.com/root.html"},
        {"/root.html", url("http://example.com/feed"), "https://example.com/root.html"},
        {"/root.html", std::nullopt, std::nullopt},
        {"http://other.example/x", base, "https://other.example/x"},
        {"mailto:team@example.com", base, std::nullopt},
        {"not a url", base, std::nullopt},
    };
    for (const auto& c : links) {
        const auto resolved = resolveHTTPSUpgradedLinkURL(c.link, c.base);
        EXPECT_EQ(resolved ? std::optional(resolved->absoluteString()) : std::nullopt, c.expected)
            << c.link;
    }
}

} // namespace
} // namespace veltrane
