#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// Release notes arrive as HTML fragments (appcast descriptions, vendor pages), as Markdown
// (release bodies) or as plain text. Every source that reports a release-notes summary passes it
// through `plainText`, so what is stored and shown is one bounded text that is either clean plain
// text or Markdown; `blocks` then splits such a text into what the notes view draws.
class ReleaseNotesMarkdown {
public:
    ReleaseNotesMarkdown() = delete;

    // The cleaner's result, and the parser's input, are cut to this many user-perceived
    // characters so that a huge page never reaches the layout.
    static constexpr std::size_t maximumCharacters = 4000;

    struct Heading {
        int level = 1; // 1 to 6
        bool operator==(const Heading&) const = default;
    };
    struct Bullet {
        std::string marker; // "•" or the item's number with its "." or ")"
        bool operator==(const Bullet&) const = default;
    };
    struct Paragraph {
        bool operator==(const Paragraph&) const = default;
    };
    struct Quote {
        bool operator==(const Quote&) const = default;
    };
    struct Code {
        bool operator==(const Code&) const = default;
    };
    using Kind = std::variant<Heading, Bullet, Paragraph, Quote, Code>;

    struct Block {
        Kind kind;
        std::string text;
        bool operator==(const Block&) const = default;
    };

    // The notes as plain text, or as the Markdown they already are (then kept as written, tags
    // included). None for none and for a text that is empty once cleaned. Never throws: a text
    // the pattern matcher cannot finish cleaning is dropped rather than shown with its markup.
    [[nodiscard]] static std::optional<std::string>
    plainText(const std::optional<std::string>& html);

    // One pass of the entity decoder: "&#65;", "&#x41;" and the ten names "nbsp" (an ordinary
    // space), "amp", "lt", "gt", "quot", "apos", "ndash", "mdash", "hellip" and "bull",
    // case-sensitive. Numbers naming a surrogate, a value past U+10FFFF or a control character
    // other than tab and line feed stay as written, and so does every unknown name.
    [[nodiscard]] static std::string decodingHTMLEntities(std::string_view text);

    // The blocks of a cleaned text in text order: one per non-blank line outside fenced code
    // (headings, bullets, numbered items, quotes and paragraphs), and one per fenced code block.
    [[nodiscard]] static std::vector<Block> blocks(std::string_view text);
};

// An https URL with a host as it is; an http URL (any letter case) with a host rewritten to
// https; none for everything else.
[[nodiscard]] std::optional<URL> httpsUpgradedURL(const URL& url);

// The URL a link in a feed or a page denotes, made secure by `httpsUpgradedURL`: the link itself
// when it has a scheme, else resolved against `baseURL` when one is given. Unlike
// `resolveHTTPSLinkURL`, plain http links are upgraded instead of dropped.
[[nodiscard]] std::optional<URL> resolveHTTPSUpgradedLinkURL(std::string_view link,
                                                             const std::optional<URL>& baseURL);

// The update feed address an application names, as the feed is fetched: an https address as it
// is, an http one with a host upgraded to https, none otherwise.
[[nodiscard]] std::optional<URL> secureFeedURL(const URL& url);

} // namespace veltrane
