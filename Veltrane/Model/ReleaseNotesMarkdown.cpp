#include "Veltrane/Model/ReleaseNotesMarkdown.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

struct NamedEntity {
    std::string_view name;
    std::string_view text;
};

// Case-sensitive: "&AMP;" stays as written.
constexpr std::array<NamedEntity, 10> namedEntities = {{
    {"nbsp", " "}, // an ordinary space: the notes are re-wrapped, never laid out by width
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"ndash", "\u2013"},
    {"mdash", "\u2014"},
    {"hellip", "\u2026"},
    {"bull", "\u2022"},
}};

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
    return isASCIIDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void appendUTF8(std::string& out, char32_t scalar) {
    std::array<char, 4> bytes{};
    std::size_t length = 0;
    UBool failed = false;
    U8_APPEND(bytes.data(), length, bytes.size(), static_cast<UChar32>(scalar), failed);
    if (!failed) {
        out.append(bytes.data(), length);
    }
}

// The replacement of the entity whose name (between "&" and ";") is `name`, or none when the
// entity stays as written.
std::optional<std::string> entityReplacement(std::string_view name) {
    if (name.starts_with('#')) {
        const bool hexadecimal = name.size() > 1 && name[1] == 'x';
        const std::string_view digits = name.substr(hexadecimal ? 2 : 1);
        std::uint32_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value,
                            hexadecimal ? 16 : 10);
        if (error != std::errc() || end != digits.data() + digits.size()) {
            return std::nullopt; // out of the 32-bit range
        }
        const bool isSurrogate = value >= 0xD800 && value <= 0xDFFF;
        const bool isAllowedControl = value == 9 || value == 10;
        if (isSurrogate || value >= 0x110000 || (value < 32 && !isAllowedControl)) {
            return std::nullopt;
        }
        std::string scalar;
        appendUTF8(scalar, static_cast<char32_t>(value));
        return scalar;
    }
    for (const auto& entity : namedEntities) {
        if (entity.name == name) {
            return std::string(entity.text);
        }
    }
    return std::nullopt;
}

// The length of the entity name that starts at `start` (just after an "&") when the text there
// reads "#x<hex>;", "#<digits>;" or "<letters>;"; 0 when it does not.
std::size_t entityNameLength(std::string_view text, std::size_t start) {
    std::size_t position = start;
    bool (*accepts)(char) = isASCIILetter;
    if (position < text.size() && text[position] == '#') {
        ++position;
        accepts = isASCIIDigit;
        if (position < text.size() && text[position] == 'x') {
            ++position;
            accepts = isHexDigit;
        }
    }
    const std::size_t firstCharacter = position;
    while (position < text.size() && accepts(text[position])) {
        ++position;
    }
    if (position == firstCharacter || position >= text.size() || text[position] != ';') {
        return 0;
    }
    return position - start;
}

struct LineEnd {
    std::size_t start = std::string_view::npos; // npos when the text has no further line end
    std::size_t end = std::string_view::npos;   // just after it; a CR LF pair is one line end
};

// The next newline character (LF, VT, FF, CR, NEL, LS, PS) at or after `from`. Bytes are tested
// first: every such character starts with 0x0A to 0x0D, 0xC2 or 0xE2.
LineEnd nextLineEnd(std::string_view text, std::size_t from) {
    static constexpr auto mayStartLineEnd = [] {
        std::array<bool, 256> table{};
        for (unsigned byte = 0x0A; byte <= 0x0D; ++byte) {
            table[byte] = true;
        }
        table[0xC2] = true;
        table[0xE2] = true;
        return table;
    }();
    for (std::size_t at = from; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (!mayStartLineEnd[byte]) {
            continue;
        }
        if (byte <= 0x0D) {
            const bool pair = byte == 0x0D && at + 1 < text.size() && text[at + 1] == '\n';
            return {at, at + (pair ? 2 : 1)};
        }
        const auto following = [&](std::size_t index) {
            return at + index < text.size() ? static_cast<unsigned char>(text[at + index]) : 0;
        };
        if (byte == 0xC2 && following(1) == 0x85) {
            return {at, at + 2};
        }
        if (byte == 0xE2 && following(1) == 0x80 && (following(2) == 0xA8 || following(2) == 0xA9)) {
            return {at, at + 3};
        }
    }
    return {};
}

// White space and line breaks (the Unicode White_Space set), without asking ICU for ASCII.
inline bool isWhitespaceScalar(UChar32 c) {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return text::isWhitespaceOrNewline(static_cast<char32_t>(c));
}

// Letters, digits and "_", as a word boundary sees them.
bool isWordScalar(UChar32 c) {
    if (c < 0x80) {
        return c == '_' || isASCIILetter(static_cast<char>(c)) || isASCIIDigit(static_cast<char>(c));
    }
    return u_isalnum(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           u_charType(c) == U_NON_SPACING_MARK || u_charType(c) == U_CONNECTOR_PUNCTUATION;
}

// The scalar at `offset` (negative for an ill-formed sequence) and the offset after it.
inline UChar32 scalarAt(std::string_view text, std::size_t& offset) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
        ++offset;
        return byte;
    }
    UChar32 c = 0;
    U8_NEXT(text.data(), offset, text.size(), c);
    return c;
}

std::size_t skippingWhitespace(std::string_view text, std::size_t offset) {
    while (offset < text.size()) {
        std::size_t next = offset;
        if (!isWhitespaceScalar(scalarAt(text, next))) {
            break;
        }
        offset = next;
    }
    return offset;
}

bool hasPrefixIgnoringASCIICase(std::string_view text, std::size_t offset,
                                std::string_view lowerPrefix) {
    if (text.size() - offset < lowerPrefix.size()) {
        return false;
    }
    for (std::size_t index = 0; index < lowerPrefix.size(); ++index) {
        char c = text[offset + index];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lowerPrefix[index]) {
            return false;
        }
    }
    return true;
}

// Whether a tag opening such as "<script" (lower case, starting with "<") occurs in any letter
// case.
bool containsTagOpeningIgnoringASCIICase(std::string_view text, std::string_view lowerNeedle) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (hasPrefixIgnoringASCIICase(text, at, lowerNeedle)) {
            return true;
        }
    }
    return false;
}

// Whether the line content starting at `offset` begins like Markdown: one to six "#" and white
// space, a fence, a "-", "*" or "+" bullet and white space, or digits with "." or ")" and white
// space.
bool startsLikeMarkdown(std::string_view text, std::size_t offset) {
    const auto whitespaceAt = [&](std::size_t at) {
        return at < text.size() && isWhitespaceScalar(scalarAt(text, at));
    };
    if (offset >= text.size()) {
        return false;
    }
    const char first = text[offset];
    if (first == '#') {
        std::size_t end = offset;
        while (end < text.size() && text[end] == '#') {
            ++end;
        }
        return end - offset <= 6 && whitespaceAt(end);
    }
    if (first == '`') {
        return text.substr(offset, 3) == "```";
    }
    if (first == '-' || first == '*' || first == '+') {
        return whitespaceAt(offset + 1);
    }
    std::size_t end = offset;
    while (end < text.size()) {
        std::size_t next = end;
        const UChar32 c = scalarAt(text, next);
        if (c < 0 || !u_isdigit(c)) {
            break;
        }
        end = next;
    }
    return end > offset && end < text.size() && (text[end] == '.' || text[end] == ')') &&
           whitespaceAt(end + 1);
}

// Some line of the text, after the white space at its start (which may span empty lines), looks
// like Markdown: a heading, a fence, a bullet or a numbered item.
bool hasMarkdownLine(std::string_view text) {
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        const std::size_t content = skippingWhitespace(text, lineStart);
        if (startsLikeMarkdown(text, content)) {
            return true;
        }
        // Every line start up to `content` leads to the same content; go on after its line.
        const LineEnd lineEnd = nextLineEnd(text, content);
        if (lineEnd.start == std::string_view::npos) {
            return false;
        }
        lineStart = lineEnd.end;
    }
    return false;
}

// The length of a tag at `at` (a "<") that ends a line: "<br>", "<br/>", "</p>", "</div>",
// "</li>", "</h1>" to "</h6>", "</tr>" (any case, white space before the ">") and "<li ...>";
// 0 when there is none.
std::size_t lineEndTagLength(std::string_view text, std::size_t at) {
    const auto closesAfterWhitespace = [&](std::size_t offset) -> std::size_t {
        offset = skippingWhitespace(text, offset);
        return offset < text.size() && text[offset] == '>' ? offset + 1 - at : 0;
    };
    if (hasPrefixIgnoringASCIICase(text, at, "<br")) {
        std::size_t offset = skippingWhitespace(text, at + 3);
        if (offset < text.size() && text[offset] == '/') {
            ++offset;
        }
        return offset < text.size() && text[offset] == '>' ? offset + 1 - at : 0;
    }
    if (hasPrefixIgnoringASCIICase(text, at, "</")) {
        for (const std::string_view name : {"p", "div", "li", "tr"}) {
            if (hasPrefixIgnoringASCIICase(text, at + 2, name)) {
                return closesAfterWhitespace(at + 2 + name.size());
            }
        }
        if (hasPrefixIgnoringASCIICase(text, at + 2, "h") && at + 3 < text.size() &&
            text[at + 3] >= '1' && text[at + 3] <= '6') {
            return closesAfterWhitespace(at + 4);
        }
        return 0;
    }
    if (hasPrefixIgnoringASCIICase(text, at, "<li")) {
        std::size_t afterName = at + 3;
        if (afterName < text.size() && isWordScalar(scalarAt(text, afterName))) {
            return 0; // "<link>" is another element
        }
        const std::size_t close = text.find('>', at + 3);
        return close == std::string_view::npos ? 0 : close + 1 - at;
    }
    return 0;
}

// Every line-ending tag replaced by one line feed.
std::string replacingLineEndTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copiedUpTo = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos;) {
        const std::size_t length = lineEndTagLength(text, at);
        if (length == 0) {
            at = text.find('<', at + 1);
            continue;
        }
        out.append(text.substr(copiedUpTo, at - copiedUpTo));
        out.push_back('\n');
        copiedUpTo = at + length;
        at = text.find('<', copiedUpTo);
    }
    out.append(text.substr(copiedUpTo));
    return out;
}

// Every other tag ("<" or "</", a letter, anything up to the next ">") replaced by one space.
std::string replacingTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copiedUpTo = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos;) {
        std::size_t nameStart = at + 1;
        if (nameStart < text.size() && text[nameStart] == '/') {
            ++nameStart;
        }
        if (nameStart >= text.size() || !isASCIILetter(text[nameStart])) {
            at = text.find('<', at + 1);
            continue;
        }
        const std::size_t close = text.find('>', nameStart + 1);
        if (close == std::string_view::npos) {
            break; // no tag can end anywhere after this point
        }
        out.append(text.substr(copiedUpTo, at - copiedUpTo));
        out.push_back(' ');
        copiedUpTo = close + 1;
        at = text.find('<', copiedUpTo);
    }
    out.append(text.substr(copiedUpTo));
    return out;
}

// Splits at every newline character (LF, VT, FF, CR, NEL, LS, PS), a CR LF pair counting as one
// line end; empty lines are kept.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    for (LineEnd lineEnd = nextLineEnd(text, 0); lineEnd.start != std::string_view::npos;
         lineEnd = nextLineEnd(text, lineStart)) {
        lines.push_back(text.substr(lineStart, lineEnd.start - lineStart));
        lineStart = lineEnd.end;
    }
    lines.push_back(text.substr(lineStart));
    return lines;
}

// The text's lines with the pieces between white space joined by single spaces, empty lines
// dropped, joined by line feeds; one pass without splitting.
std::string collapsingLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool lineHasWord = false;
    bool gapPending = false;
    bool lineEndPending = false;
    const auto separate = [&] {
        if (!lineHasWord && lineEndPending) {
            out.push_back('\n');
            lineEndPending = false;
        } else if (gapPending) {
            out.push_back(' ');
        }
        gapPending = false;
        lineHasWord = true;
    };
    const auto isVisibleASCII = [](char c) { return c > ' ' && c < '\x7F'; };
    for (std::size_t offset = 0; offset < text.size();) {
        if (isVisibleASCII(text[offset])) {
            // Visible ASCII characters with single spaces between them read the same in the
            // result, so such a run is copied at once.
            std::size_t runEnd = offset + 1;
            while (runEnd < text.size()) {
                if (isVisibleASCII(text[runEnd])) {
                    ++runEnd;
                } else if (text[runEnd] == ' ' && runEnd + 1 < text.size() &&
                           isVisibleASCII(text[runEnd + 1])) {
                    runEnd += 2;
                } else {
                    break;
                }
            }
            separate();
            out.append(text.substr(offset, runEnd - offset));
            offset = runEnd;
            continue;
        }
        const std::size_t scalarStart = offset;
        const auto byte = static_cast<unsigned char>(text[offset]);
        bool isLineEnd = false;
        bool isSpace = false;
        if (byte < 0x80) {
            ++offset;
            isLineEnd = byte >= 0x0A && byte <= 0x0D;
            isSpace = byte == ' ' || byte == '\t';
        } else {
            const UChar32 c = scalarAt(text, offset);
            isLineEnd = c == 0x85 || c == 0x2028 || c == 0x2029;
            isSpace = !isLineEnd && c >= 0 && isWhitespaceScalar(c);
        }
        if (isLineEnd) {
            lineEndPending = lineEndPending || lineHasWord;
            lineHasWord = false;
            gapPending = false;
            continue;
        }
        if (isSpace) {
            gapPending = lineHasWord;
            continue;
        }
        separate();
        out.append(text.substr(scalarStart, offset - scalarStart));
    }
    return out;
}

std::string_view trimmingSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

const Regex& commentPattern() {
    static const Regex pattern("(?is)<!--.*?-->");
    return pattern;
}
const Regex& scriptAndStylePattern() {
    static const Regex pattern("(?is)<(script|style)\\b[^>]*>.*?(?:</\\1\\s*>|$)");
    return pattern;
}
const Regex& numberedItemPattern() {
    static const Regex pattern("^\\d+[.)]\\s+");
    return pattern;
}

std::optional<std::string> cutToLimit(std::string text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.size() <= ReleaseNotesMarkdown::maximumCharacters) {
        return text; // fewer bytes than the limit means fewer characters too
    }
    return text::truncatedToGraphemes(text, ReleaseNotesMarkdown::maximumCharacters);
}

std::optional<std::string> cleanedText(std::string text) {
    if (!text::isValidUTF8(text)) {
        text = text::repairedUTF8(text); // the matcher skips ill-formed text, markup and all
    }
    for (int pass = 0; pass < 2 && text.find('&') != std::string::npos; ++pass) {
        text = ReleaseNotesMarkdown::decodingHTMLEntities(text);
    }
    // The patterns only run where their opening text occurs; most notes have neither.
    if (text.find("<!--") != std::string::npos) {
        text = commentPattern().replacingMatches(text, "");
    }
    if (containsTagOpeningIgnoringASCIICase(text, "<script") || containsTagOpeningIgnoringASCIICase(text, "<style")) {
        text = scriptAndStylePattern().replacingMatches(text, "");
    }

    if (hasMarkdownLine(text)) {
        return cutToLimit(text::trimmed(text));
    }

    return cutToLimit(collapsingLines(replacingTags(replacingLineEndTags(text))));
}

} // namespace

std::string ReleaseNotesMarkdown::decodingHTMLEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copiedUpTo = 0;
    std::size_t ampersand = text.find('&');
    while (ampersand != std::string_view::npos) {
        const std::size_t nameLength = entityNameLength(text, ampersand + 1);
        if (nameLength == 0) {
            ampersand = text.find('&', ampersand + 1);
            continue;
        }
        const std::size_t matchEnd = ampersand + 1 + nameLength + 1; // past the ";"
        if (auto replacement = entityReplacement(text.substr(ampersand + 1, nameLength))) {
            out.append(text.substr(copiedUpTo, ampersand - copiedUpTo));
            out += *replacement;
            copiedUpTo = matchEnd;
        }
        ampersand = text.find('&', matchEnd);
    }
    out.append(text.substr(copiedUpTo));
    return out;
}

std::optional<std::string> ReleaseNotesMarkdown::plainText(const std::optional<std::string>& html) {
    if (!html) {
        return std::nullopt;
    }
    try {
        return cleanedText(*html);
    } catch (const RegexError&) {
        // The matcher gave up on a hostile text; showing it with its markup would be worse than
        // showing no notes.
        return std::nullopt;
    }
}

std::vector<ReleaseNotesMarkdown::Block> ReleaseNotesMarkdown::blocks(std::string_view text) {
    const std::string limited = text.size() <= maximumCharacters
                                    ? std::string(text)
                                    : text::truncatedToGraphemes(text, maximumCharacters);
    std::vector<Block> result;
    std::optional<std::vector<std::string_view>> codeLines;
    const auto closeCode = [&] {
        std::string code;
        for (std::size_t index = 0; index < codeLines->size(); ++index) {
            if (index > 0) {
                code.push_back('\n');
            }
            code.append((*codeLines)[index]);
        }
        result.push_back({Code{}, std::move(code)});
        codeLines.reset();
    };

    for (const auto line : splitLines(limited)) {
        const std::string_view trimmed = trimmingSpacesAndTabs(line);
        if (trimmed.starts_with("```")) {
            if (codeLines) {
                closeCode();
            } else {
                codeLines.emplace();
            }
            continue;
        }
        if (codeLines) {
            codeLines->push_back(line);
            continue;
        }
        if (trimmed.empty()) {
            continue;
        }
        const std::size_t hashes = std::min(trimmed.find_first_not_of('#'), trimmed.size());
        if (hashes >= 1 && hashes <= 6 && hashes < trimmed.size() && trimmed[hashes] == ' ') {
            result.push_back({Heading{static_cast<int>(hashes)}, std::string(trimmed.substr(hashes + 1))});
        } else if (trimmed.starts_with("- ") || trimmed.starts_with("* ") ||
                   trimmed.starts_with("+ ")) {
            result.push_back({Bullet{"\u2022"}, std::string(trimmed.substr(2))});
        } else if (const auto match = numberedItemPattern().firstMatch(trimmed)) {
            const auto range = match->range();
            result.push_back(
                {Bullet{std::string(trimmingSpacesAndTabs(trimmed.substr(0, range.length)))},
                 std::string(trimmed.substr(range.length))});
        } else if (trimmed.starts_with("> ")) {
            result.push_back({Quote{}, std::string(trimmed.substr(2))});
        } else {
            result.push_back({Paragraph{}, std::string(trimmed)});
        }
    }
    if (codeLines) {
        closeCode();
    }
    return result;
}

std::optional<URL> httpsUpgradedURL(const URL& url) {
    if (isSecureWebURL(url)) {
        return url;
    }
    const auto& scheme = url.scheme();
    const auto host = url.host();
    if (!scheme || text::lowercased(*scheme) != "http" || !host || text::trimmed(*host).empty()) {
        return std::nullopt;
    }
    const std::string& absolute = url.absoluteString();
    auto upgraded = URL::fromString("https" + absolute.substr(scheme->size()));
    if (upgraded && isSecureWebURL(*upgraded)) {
        return upgraded;
    }
    return std::nullopt;
}

std::optional<URL> resolveHTTPSUpgradedLinkURL(std::string_view link,
                                               const std::optional<URL>& baseURL) {
    std::optional<URL> candidate = URL::fromString(link);
    if (!candidate || !candidate->scheme()) {
        candidate = baseURL ? URL::fromString(link, *baseURL) : std::move(candidate);
    }
    if (!candidate) {
        return std::nullopt;
    }
    if (isSecureWebURL(*candidate)) {
        return candidate;
    }
    return httpsUpgradedURL(*candidate);
}

std::optional<URL> secureFeedURL(const URL& url) { return httpsUpgradedURL(url); }

} // namespace veltrane
