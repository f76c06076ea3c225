#include "Veltrane/Services/TextRedaction.h"

#include <array>

#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

struct Rule {
    Regex pattern;
    std::string_view replacement;
};

// A quoted value that may run past line breaks and to the end of the text when it never closes.
#define VELTRANE_QUOTED R"((?:"(?:\\[\s\S]|[^"\\])*(?:"|\z)|'(?:\\[\s\S]|[^'\\])*(?:'|\z)))"

const std::array<Rule, 5>& sensitiveRules() {
    static const std::array<Rule, 5> rules = {
        Rule{Regex(R"(-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY-----[\s\S]*?)"
                   R"((?:-----END (?:[A-Z0-9]+ )*PRIVATE KEY-----|\z))"),
             "[redacted private key]"},
        Rule{Regex(R"((?i)([a-z][a-z0-9+.-]*://)[^\s/?#]*@)"), "$1[redacted]@"},
        Rule{Regex(R"((?im)^[^\r\n]*?\bEnv:[ \t]*(?:)" VELTRANE_QUOTED
                   R"(|[^\r\n"'])*(?:(?:\r\n|\r|\n)[ \t]+[^\r\n]+)*)"),
             "[redacted environment]"},
        Rule{Regex(R"((?i)(?<![a-z0-9_])((["']?)(?:[a-z0-9]+[_.-])*)"
                   R"((?:authorization|cookie|set[_ -]?cookie|password|passwd|secret|)"
                   R"(client[_ -]?secret|token|access[_ -]?token|refresh[_ -]?token|api[_ -]?key|)"
                   R"(private[_ -]?key|license[_ -]?key|credential(?:s)?)(?:[_.-][a-z0-9]+)*\2)"
                   R"([ \t]*[:=][ \t\r\n]*)(?:)" VELTRANE_QUOTED R"((?:)" VELTRANE_QUOTED
                   R"(|\\[\s\S]|[^\s"'\\,;}\]]+)*|[^\r\n]*(?:(?:\r\n|\r|\n)[ \t]+[^\r\n]+)*))"),
             R"($1"[redacted]")"},
        Rule{Regex(R"((?i)\bbearer\s+[a-z0-9._~+\-/]+=*)"), "Bearer [redacted]"},
    };
    return rules;
}

const std::array<Rule, 6>& pathRules() {
    static const std::array<Rule, 6> rules = {
        Rule{Regex(R"(/Users/[^/\s]+(?:/|(?=\s|$)))"), "~/"},
        // The replacement is a tilde and one backslash; the template escapes the backslash.
        Rule{Regex(R"(\\Users\\[^\\\s]+(?:\\|(?=\s|$)))"), R"(~\\)"},
        Rule{Regex("/private/var/folders/"), "[private temp]/"},
        Rule{Regex("/var/folders/"), "[temp]/"},
        Rule{Regex("/tmp/"), "[temporary]/"},
        Rule{Regex(R"((https?://[^\s?#]+)[^\s]*)"), "$1"},
    };
    return rules;
}

#undef VELTRANE_QUOTED

template <std::size_t N>
std::string applyRules(std::string text, const std::array<Rule, N>& rules) {
    for (const Rule& rule : rules) {
        text = rule.pattern.replacingMatches(text, rule.replacement);
    }
    return text;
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

std::string redactPathsAndURLs(std::string_view text, long long limit) {
    std::string redacted = applyRules(redactSensitiveText(text), pathRules());
    if (limit <= 0) {
        return {};
    }
    // No text has more characters than bytes, so a limit at least the byte length keeps it whole.
    if (static_cast<unsigned long long>(limit) >= redacted.size()) {
        return redacted;
    }
    return text::truncatedToGraphemes(redacted, static_cast<std::size_t>(limit));
}

std::string tidyDebugLogMessage(std::string_view text, long long limit) {
    std::string tidy = redactPathsAndURLs(text, limit);
    if (endsWith(tidy, "?.") || endsWith(tidy, "!.") ||
        (endsWith(tidy, "..") && !endsWith(tidy, "..."))) {
        tidy.pop_back();
    }
    return tidy;
}

} // namespace veltrane
