#include "Veltrane/Services/TextRedaction.h"

#include <array>
#include <limits>
#include <optional>

#include "Veltrane/Platform/UserFolders.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// What stands for text that a rule could not search: the filter fails closed.
constexpr std::string_view unsearchedTextMarker = "[redacted]";
// What ends a text whose tail was cut off before redaction.
constexpr std::string_view cutMarker = "…";

// Redacting a text cut to a limit only needs its start. Long input is cut first, leaving room
// well past the limit (four bytes cover any single-code-point character) so that what redaction
// removes near the start seldom brings cut-off text within the limit; the marker shows it when
// it does.
constexpr std::size_t cutBytesPerCharacter = 4;
constexpr std::size_t cutMarginBytes = 16 * 1024;

struct Rule {
    Regex pattern;
    std::string_view replacement;
};

// Every pattern below is written so that PCRE2 reads each stretch of text a bounded number of
// times: runs are possessive where giving characters back can never help, and (*SKIP) moves the
// search past a run that cannot hold a match instead of trying again from each of its characters.
// Without that a long run of key-like words took time quadratic in its length, and long quoted
// values ran the matcher into its limits.

// A quoted value that may run past line breaks and to the end of the text when it never closes.
#define VELTRANE_QUOTED                                                                            \
    R"((?:"[^"\\]*+(?:\\[\s\S][^"\\]*+)*+(?:"|\z)|'[^'\\]*+(?:\\[\s\S][^'\\]*+)*+(?:'|\z)))"
// The following lines that start with a space or tab.
#define VELTRANE_CONTINUATION_LINES R"((?:(?:\r\n|\r|\n)[ \t][^\r\n]++)*+)"

// The key of a secret-named value is a run of words joined by single "_", "." or "-" of which one
// (or two joined by "_" or "-") is a secret word; the two-word names may also be joined by one
// space. It is read in one pass: words that are no secret word, then the first secret word and
// the rest of the run, or else a two-word name split by a space at the end of the run. The
// alternatives are grouped by first letter so that an ordinary word is turned down at once.
#define VELTRANE_SECRET_WORDS(JOIN)                                                                \
    "(?:a(?:uthorization|ccess" JOIN "token|pi" JOIN "key)|c(?:ookie|lient" JOIN "secret|"         \
    "redentials?)|p(?:assw(?:or)?d|rivate" JOIN "key)|s(?:ecret|et" JOIN "cookie)|token|"          \
    "refresh" JOIN "token|license" JOIN "key)(?![a-z0-9])"
#define VELTRANE_ANY_SECRET_WORD VELTRANE_SECRET_WORDS("[_ -]?")
#define VELTRANE_SECRET_WORD VELTRANE_SECRET_WORDS("[_-]?")
#define VELTRANE_SPACED_SECRET_WORDS                                                               \
    "(?:a(?:ccess token|pi key)|client secret|private key|set cookie|refresh token|license key)"   \
    "(?![a-z0-9])"
#define VELTRANE_PLAIN_LEADING_WORDS "(?:(?!" VELTRANE_ANY_SECRET_WORD ")[a-z0-9]++[_.-])*+"
#define VELTRANE_ANY_LEADING_WORDS R"((?:[a-z0-9]++[_.-])*+)"
#define VELTRANE_TRAILING_WORDS R"((?:[_.-][a-z0-9]++)*+)"
#define VELTRANE_SPACED_KEY VELTRANE_ANY_LEADING_WORDS VELTRANE_SPACED_SECRET_WORDS
// A quoted key closes with its own quote. An unquoted one that fails gives up its run: a key that
// started later in the same run would end at the same place and fail the same way.
#define VELTRANE_SECRET_KEY                                                                        \
    R"((["']))" VELTRANE_PLAIN_LEADING_WORDS "(?:" VELTRANE_SPACED_KEY "|" VELTRANE_SECRET_WORD    \
    ")" VELTRANE_TRAILING_WORDS R"(\2[ \t]*[:=])"                                                  \
    "|" VELTRANE_PLAIN_LEADING_WORDS "(*SKIP)(?=" VELTRANE_ANY_SECRET_WORD                         \
    ")(?:" VELTRANE_SPACED_KEY VELTRANE_TRAILING_WORDS                                             \
    R"([ \t]*[:=]|)" VELTRANE_SECRET_WORD VELTRANE_TRAILING_WORDS R"((*SKIP)[ \t]*[:=]))"

const std::array<Rule, 5>& sensitiveRules() {
    static const std::array<Rule, 5> rules = {
        Rule{Regex(R"(-----BEGIN (?:(?!PRIVATE KEY-----)[A-Z0-9]++ )*+PRIVATE KEY-----[\s\S]*?)"
                   R"((?:-----END (?:(?!PRIVATE KEY-----)[A-Z0-9]++ )*+PRIVATE KEY-----|\z))"),
             "[redacted private key]"},
        Rule{Regex(R"((?i)([a-z][a-z0-9+.-]*+(*SKIP)://)(?:[^\s/?#@]*+@)++)"), "$1[redacted]@"},
        // A line without "Env:" is skipped whole, not searched again from each line start that
        // "any newline" finds inside it (a form feed, say). The "Env:" after (*FAIL) is never
        // reached; it keeps "Env:" required in every branch, so that PCRE2 still turns down a text
        // without one at once.
        Rule{Regex(R"((?im)^(?:[^\r\n]*?\bEnv:|[^\r\n]*+(*SKIP)(*FAIL)Env:)[ \t]*+)"
                   "(?:" VELTRANE_QUOTED R"(|[^\r\n"']++)*+)" VELTRANE_CONTINUATION_LINES),
             "[redacted environment]"},
        Rule{Regex(R"((?i)(?<![a-z0-9_])((?:)" VELTRANE_SECRET_KEY R"()[ \t\r\n]*+))"
                   "(?:" VELTRANE_QUOTED "(?:" VELTRANE_QUOTED R"(|\\[\s\S]|[^\s"'\\,;}\]]++)*+)"
                   R"(|[^\r\n]*+)" VELTRANE_CONTINUATION_LINES ")"),
             R"($1"[redacted]")"},
        Rule{Regex(R"((?i)\bbearer\s++[a-z0-9._~+\-/]++=*+)"), "Bearer [redacted]"},
    };
    return rules;
}

#undef VELTRANE_SECRET_KEY
#undef VELTRANE_SPACED_KEY
#undef VELTRANE_TRAILING_WORDS
#undef VELTRANE_ANY_LEADING_WORDS
#undef VELTRANE_PLAIN_LEADING_WORDS
#undef VELTRANE_SPACED_SECRET_WORDS
#undef VELTRANE_SECRET_WORD
#undef VELTRANE_ANY_SECRET_WORD
#undef VELTRANE_SECRET_WORDS
#undef VELTRANE_CONTINUATION_LINES
#undef VELTRANE_QUOTED

// A home folder is followed by a slash (which goes with it), white space or the end of the text.
#define VELTRANE_HOME_END R"((?:/|(?=\s|$)))"

Regex homeFolderPattern(std::string_view homeFolder) {
    return Regex(Regex::escapedPattern(homeFolder) + VELTRANE_HOME_END);
}

// The rules after the running user's own home folder.
const std::array<Rule, 7>& pathRules() {
    static const std::array<Rule, 7> rules = {
        Rule{Regex(R"(/Users/[^/\s]++)" VELTRANE_HOME_END), "~/"},
        // The replacement is a tilde and one backslash; the template escapes the backslash.
        Rule{Regex(R"(\\Users\\[^\\\s]++(?:\\|(?=\s|$)))"), R"(~\\)"},
        Rule{Regex(R"(/home/[^/\s]++)" VELTRANE_HOME_END), "~/"},
        Rule{Regex("/private/var/folders/"), "[private temp]/"},
        Rule{Regex("/var/folders/"), "[temp]/"},
        Rule{Regex("/tmp/"), "[temporary]/"},
        Rule{Regex(R"((https?://[^\s?#]++)[^\s]*+)"), "$1"},
    };
    return rules;
}

#undef VELTRANE_HOME_END

// One rule over the text. Text the matcher could not search is replaced whole.
std::string applyRule(const Regex& pattern, std::string_view replacement, std::string_view text) {
    Regex::PartialReplacement pass = pattern.replacingMatchesWithinLimits(text, replacement);
    if (pass.unsearchedFrom) {
        pass.text.append(unsearchedTextMarker);
    }
    return std::move(pass.text);
}

template <std::size_t N>
std::string applyRules(std::string text, const std::array<Rule, N>& rules) {
    for (const Rule& rule : rules) {
        text = applyRule(rule.pattern, rule.replacement, text);
    }
    return text;
}

// The home folder as the path rule matches it: without trailing slashes; empty (nothing to hide)
// for the root folder or a relative path, which would match all over any text.
std::string normalizedHomeFolder(std::string_view homeFolder) {
    std::string home = text::repairedUTF8(homeFolder);
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    if (home.size() < 2 || home.front() != '/') {
        return {};
    }
    return home;
}

std::string hideHomeFolder(std::string text, const std::string& home) {
    if (home.empty()) {
        return text;
    }
    static const std::string runningUsersHome = normalizedHomeFolder(redactionHomeFolder());
    if (home == runningUsersHome) {
        static const Regex runningUsersHomePattern = homeFolderPattern(home);
        return applyRule(runningUsersHomePattern, "~/", text);
    }
    return applyRule(homeFolderPattern(home), "~/", text);
}

bool isUTF8ContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool endsAuthority(char c) {
    return c == '/' || c == '?' || c == '#' || c == ' ' || (c >= '\t' && c <= '\r');
}

// Where to cut `text` at about `budget` bytes so that no secret or private path is cut in two in
// a way that would let its first half through: the rules recognise nearly everything by what
// comes before it, so a first half is still redacted. Two things are recognised by what follows:
// user information in an address (by the "@" after it) and the home folder (by its whole path).
std::size_t cutOffset(std::string_view text, std::size_t budget, std::string_view home) {
    std::size_t cut = budget;
    while (cut > 0 && isUTF8ContinuationByte(text[cut])) {
        --cut;
    }
    for (;;) {
        const std::size_t before = cut;
        if (!home.empty()) {
            // Only an occurrence that starts before the cut and ends after it.
            const std::size_t from = cut >= home.size() ? cut - home.size() + 1 : 0;
            const std::string_view window = text.substr(from, cut - from + home.size() - 1);
            if (const std::size_t found = window.find(home); found != std::string_view::npos) {
                cut = from + found;
            }
        }
        // An address whose authority reaches the cut loses that authority.
        std::size_t runStart = cut;
        while (runStart > 0 && !endsAuthority(text[runStart - 1])) {
            --runStart;
        }
        if (runStart >= 3 && text.substr(runStart - 3, 3) == "://") {
            cut = runStart;
        }
        if (cut == before) {
            return cut;
        }
    }
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::string redactSensitiveText(std::string_view text) {
    // The patterns never match text that is not valid UTF-8, which would let a secret through
    // untouched; repaired text keeps every valid byte and can be redacted like any other.
    return applyRules(text::repairedUTF8(text), sensitiveRules());
}

const std::string& redactionHomeFolder() {
    static const std::string home = currentUserHomeFolder().string();
    return home;
}

std::optional<std::size_t> redactedInputBytes(long long limit) {
    constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();
    if (limit <= 0) {
        return 0;
    }
    if (static_cast<unsigned long long>(limit) >
        (largest - cutMarginBytes) / cutBytesPerCharacter) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(limit) * cutBytesPerCharacter + cutMarginBytes;
}

std::string redactPathsAndURLs(std::string_view text, long long limit,
                               std::string_view homeFolder) {
    if (limit <= 0) {
        return {};
    }
    const auto characterLimit = static_cast<unsigned long long>(limit);
    const std::string home = normalizedHomeFolder(homeFolder);
    std::string_view kept = text;
    const std::optional<std::size_t> budget = redactedInputBytes(limit);
    const bool isCut = budget && text.size() > *budget;
    if (isCut) {
        kept = text.substr(0, cutOffset(text, *budget, home));
    }
    std::string redacted = applyRules(hideHomeFolder(redactSensitiveText(kept), home), pathRules());
    if (isCut) {
        redacted.append(cutMarker);
    }
    // No text has more characters than bytes, so a limit at least the byte length keeps it whole.
    if (characterLimit >= redacted.size()) {
        return redacted;
    }
    return text::truncatedToGraphemes(redacted, static_cast<std::size_t>(characterLimit));
}

std::string tidyDebugLogMessage(std::string_view text, long long limit,
                                std::string_view homeFolder) {
    std::string tidy = redactPathsAndURLs(text, limit, homeFolder);
    if (endsWith(tidy, "?.") || endsWith(tidy, "!.") ||
        (endsWith(tidy, "..") && !endsWith(tidy, "..."))) {
        tidy.pop_back();
    }
    return tidy;
}

} // namespace veltrane
