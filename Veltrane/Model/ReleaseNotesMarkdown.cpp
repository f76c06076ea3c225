#include "Veltrane/Model/ReleaseNotesMarkdown.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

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

bool isNewlineScalar(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Splits at every newline character (LF, VT, FF, CR, NEL, LS, PS), a CR LF pair counting as one
// line end; empty lines are kept.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t scalarStart = offset;
        UChar32 c = 0;
        U8_NEXT(text.data(), offset, text.size(), c);
        if (!isNewlineScalar(c)) {
            continue;
        }
        lines.push_back(text.substr(lineStart, scalarStart - lineStart));
        if (c == 0x0D && offset < text.size() && text[offset] == '\n') {
            ++offset;
        }
        lineStart = offset;
    }
    lines.push_back(text.substr(lineStart));
    return lines;
}

// The line's pieces between white space, joined with single spaces.
std::string collapsingWhitespace(std::string_view line) {
    std::string out;
    std::size_t offset = 0;
    std::size_t wordStart = std::string_view::npos;
    const auto endWord = [&](std::size_t end) {
        if (wordStart == std::string_view::npos) {
            return;
        }
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.append(line.substr(wordStart, end - wordStart));
        wordStart = std::string_view::npos;
    };
    while (offset < line.size()) {
        const std::size_t scalarStart = offset;
        UChar32 c = 0;
        U8_NEXT(line.data(), offset, line.size(), c);
        if (c >= 0 && text::isWhitespaceOrNewline(static_cast<char32_t>(c))) {
            endWord(scalarStart);
        } else if (wordStart == std::string_view::npos) {
            wordStart = scalarStart;
        }
    }
    endWord(line.size());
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
const Regex& markdownLinePattern() {
    static const Regex pattern("(?m)^\\s*(?:#{1,6}\\s|```|[-*+]\\s|\\d+[.)]\\s)");
    return pattern;
}
const Regex& lineEndTagPattern() {
    static const Regex pattern("(?i)<br\\s*/?>|</(?:p|div|li|h[1-6]|tr)\\s*>|<li\\b[^>]*>");
    return pattern;
}
const Regex& anyTagPattern() {
    static const Regex pattern("(?s)</?[A-Za-z][^>]*>");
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
    text = ReleaseNotesMarkdown::decodingHTMLEntities(
        ReleaseNotesMarkdown::decodingHTMLEntities(text));
    text = commentPattern().replacingMatches(text, "");
    text = scriptAndStylePattern().replacingMatches(text, "");

    if (markdownLinePattern().matches(text)) {
        return cutToLimit(text::trimmed(text));
    }

    text = lineEndTagPattern().replacingMatches(text, "\n");
    text = anyTagPattern().replacingMatches(text, " ");
    std::string joined;
    for (const auto line : splitLines(text)) {
        std::string collapsed = collapsingWhitespace(line);
        if (collapsed.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined.push_back('\n');
        }
        joined += collapsed;
    }
    return cutToLimit(std::move(joined));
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
    return httpsUpgradedURL(*candidate);
}

std::optional<URL> secureFeedURL(const URL& url) { return httpsUpgradedURL(url); }

} // namespace veltrane
