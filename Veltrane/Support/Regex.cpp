#include "Veltrane/Support/Regex.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <fmt/format.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace veltrane {
namespace {

// Bounds on one match attempt. The match limit caps the work of both the interpreter and the JIT
// code; the depth limit caps the interpreter's backtracking depth (and with it its heap use), and
// the heap limit is a last guard for patterns with very many groups. Legitimate patterns over
// texts of this application's size stay far below them; nested unlimited repeats such as
// "^(a+)+$" against a subject that does not match reach them within milliseconds.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
// The JIT code's own stack; the default 32 KiB on the machine stack runs out early on repeated
// groups over long subjects.
constexpr std::size_t kJitStackStartSize = 32 * 1024;
constexpr std::size_t kJitStackMaxSize = 1024 * 1024;
constexpr std::size_t kErrorMessageCapacity = 256;

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct CompileContextFree {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextFree {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct JitStackFree {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

std::string errorMessage(int code) {
    PCRE2_UCHAR buffer[kErrorMessageCapacity];
    const int length = pcre2_get_error_message(code, buffer, kErrorMessageCapacity);
    if (length < 0) {
        return fmt::format("error {}", code);
    }
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// What one thread reuses between matches: a match-data block (which also keeps the interpreter's
// backtracking frames) and a JIT stack. Neither may be used by two threads at once, and a
// compiled pattern is shared, so they belong to the thread rather than to the Regex.
class ThreadMatchState {
public:
    pcre2_match_data* matchData(uint32_t pairs) {
        if (!matchData_ || pairs_ < pairs) {
            matchData_.reset(pcre2_match_data_create(pairs, nullptr));
            if (!matchData_) {
                pairs_ = 0;
                throw std::bad_alloc();
            }
            pairs_ = pairs;
        }
        return matchData_.get();
    }

    // After a match that hit a limit, the block may hold a large frame vector: give it back.
    void discardMatchData() {
        matchData_.reset();
        pairs_ = 0;
    }

    pcre2_jit_stack* jitStack() {
        if (!jitStack_) {
            jitStack_.reset(pcre2_jit_stack_create(kJitStackStartSize, kJitStackMaxSize, nullptr));
        }
        // Null falls back to PCRE2's 32 KiB stack on the machine stack.
        return jitStack_.get();
    }

private:
    std::unique_ptr<pcre2_match_data, MatchDataFree> matchData_;
    uint32_t pairs_ = 0;
    std::unique_ptr<pcre2_jit_stack, JitStackFree> jitStack_;
};

ThreadMatchState& threadMatchState() {
    thread_local ThreadMatchState state;
    return state;
}

pcre2_jit_stack* jitStackOfThisThread(void*) {
    return threadMatchState().jitStack();
}

bool isEncodingFailure(int rc) {
    return (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) ||
           rc == PCRE2_ERROR_BADUTFOFFSET;
}

bool isLimitFailure(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

// Length of the UTF-8 sequence that starts with `lead` (the subject is known to be valid).
std::size_t sequenceLength(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// A replacement template, parsed once per call into literal text and group references.
struct TemplatePiece {
    std::string literal;
    std::optional<std::size_t> group;
};

std::vector<TemplatePiece> parseTemplate(std::string_view replacement, std::size_t groupCount) {
    std::vector<TemplatePiece> pieces;
    auto literal = [&]() -> std::string& {
        if (pieces.empty() || pieces.back().group) {
            pieces.push_back({});
        }
        return pieces.back().literal;
    };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < replacement.size();) {
        const char c = replacement[i];
        if (c == '\\') {
            // The next character stands for itself; a backslash at the very end stands for nothing.
            if (i + 1 < replacement.size()) {
                literal().push_back(replacement[i + 1]);
            }
            i += 2;
        } else if (c == '$' && i + 1 < replacement.size() && isDigit(replacement[i + 1])) {
            // The first digit always belongs to the reference; later digits only while the number
            // still names an existing group, so "$10" with one group is group 1 followed by "0".
            std::size_t group = static_cast<std::size_t>(replacement[i + 1] - '0');
            i += 2;
            while (i < replacement.size() && isDigit(replacement[i])) {
                const std::size_t longer =
                    group * 10 + static_cast<std::size_t>(replacement[i] - '0');
                if (longer > groupCount) {
                    break;
                }
                group = longer;
                ++i;
            }
            pieces.push_back({{}, group});
        } else {
            literal().push_back(c);
            ++i;
        }
    }
    return pieces;
}

} // namespace

struct Regex::Impl {
    std::string pattern;
    std::unique_ptr<pcre2_code, CodeFree> code;
    std::unique_ptr<pcre2_match_context, MatchContextFree> matchContext;
    uint32_t captureCount = 0;

    // Runs one match attempt into the thread's match data. Returns the number of filled pairs, 0
    // when there is no match (including a subject that is not valid UTF-8), or nothing when the
    // matcher reached its limits.
    std::optional<int> run(std::string_view subject, std::size_t start, uint32_t options,
                           pcre2_match_data* data) const {
        if (start > subject.size()) {
            return 0;
        }
        const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? "" : subject.data());
        const int rc = pcre2_match(code.get(), bytes, subject.size(), start, options, data,
                                   matchContext.get());
        if (rc > 0) {
            return rc;
        }
        if (rc == PCRE2_ERROR_NOMATCH || isEncodingFailure(rc)) {
            return 0;
        }
        // `data` is not used again by the caller after a failure, so the block can go.
        if (rc == PCRE2_ERROR_NOMEMORY) {
            threadMatchState().discardMatchData();
            throw std::bad_alloc();
        }
        if (isLimitFailure(rc)) {
            threadMatchState().discardMatchData();
            return std::nullopt;
        }
        throw RegexError("A text could not be searched.",
                         fmt::format("RegexError.matchFailed(pattern: \"{}\", code: {}, message: "
                                     "\"{}\")",
                                     pattern, rc, errorMessage(rc)));
    }

    // `run` for the queries that report a limit as an error.
    int runOrThrow(std::string_view subject, std::size_t start, uint32_t options,
                   pcre2_match_data* data) const {
        const std::optional<int> filled = run(subject, start, options, data);
        if (!filled) {
            throw RegexLimitError(pattern, start);
        }
        return *filled;
    }

    Match matchFrom(pcre2_match_data* data, int filledPairs) const {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        Match match;
        match.groups.resize(captureCount + 1);
        for (uint32_t i = 0; i <= captureCount && i < static_cast<uint32_t>(filledPairs); ++i) {
            const PCRE2_SIZE begin = ovector[2 * i];
            const PCRE2_SIZE end = ovector[2 * i + 1];
            if (begin != PCRE2_UNSET && end >= begin) {
                match.groups[i] = Match::Range{begin, end - begin};
            }
        }
        return match;
    }

    // Visits every match left to right. After an empty match the search moves on by one character,
    // so patterns that can match nothing still make progress; a non-empty match is followed by a
    // search from its end, where an empty match is allowed again. Returns where the search had to
    // stop at the matcher's limits, or nothing when it reached the end.
    template <typename Visit>
    std::optional<std::size_t> forEachMatch(std::string_view subject, Visit visit) const {
        pcre2_match_data* data = threadMatchState().matchData(captureCount + 1);
        // The first attempt validates the whole subject as UTF-8; later ones need not repeat it.
        uint32_t options = 0;
        std::size_t position = 0;
        while (position <= subject.size()) {
            const std::optional<int> filled = run(subject, position, options, data);
            if (!filled) {
                return position;
            }
            if (*filled == 0) {
                return std::nullopt;
            }
            options = PCRE2_NO_UTF_CHECK;
            const Match match = matchFrom(data, *filled);
            visit(match);
            const Match::Range range = match.range();
            const std::size_t end = range.location + range.length;
            std::size_t next = end;
            if (range.length == 0 || next <= position) {
                if (end >= subject.size()) {
                    return std::nullopt;
                }
                next = std::max(end, position) +
                       sequenceLength(static_cast<unsigned char>(subject[std::max(end, position)]));
            }
            position = next;
        }
        return std::nullopt;
    }

    template <typename Visit>
    void forEachMatchOrThrow(std::string_view subject, Visit visit) const {
        if (const auto stoppedAt = forEachMatch(subject, visit)) {
            throw RegexLimitError(pattern, *stoppedAt);
        }
    }
};

RegexLimitError::RegexLimitError(const std::string& pattern, std::size_t position)
    : RegexError(
          "A text was too long or too complex to search.",
          fmt::format("RegexError.limitReached(pattern: \"{}\", position: {})", pattern, position))
    , position_(position) {}

std::string_view Regex::Match::group(std::string_view subject, std::size_t index) const {
    if (index >= groups.size() || !groups[index]) {
        return {};
    }
    const Range& range = *groups[index];
    if (range.location > subject.size() || range.length > subject.size() - range.location) {
        return {};
    }
    return subject.substr(range.location, range.length);
}

Regex::Regex(std::string_view pattern)
    : Regex(pattern, Options{}) {}

Regex::Regex(std::string_view pattern, Options options)
    : impl_(std::make_unique<Impl>()) {
    impl_->pattern = std::string(pattern);

    std::unique_ptr<pcre2_compile_context, CompileContextFree> compileContext(
        pcre2_compile_context_create(nullptr));
    if (!compileContext) {
        throw std::bad_alloc();
    }
    // Any Unicode line ending (CR, LF, CRLF, VT, FF, NEL, LS, PS) ends a line, for "^", "$" and
    // ".".
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANY);

    // \C could match half a character and leave the next search in the middle of one: refused.
    uint32_t compileOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C;
    if (options.caseInsensitive) {
        compileOptions |= PCRE2_CASELESS;
    }
    if (options.dotMatchesLineSeparators) {
        compileOptions |= PCRE2_DOTALL;
    }
    if (options.anchorsMatchLines) {
        compileOptions |= PCRE2_MULTILINE;
    }

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    impl_->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(impl_->pattern.c_str()),
                                    impl_->pattern.size(), compileOptions, &errorCode, &errorOffset,
                                    compileContext.get()));
    if (!impl_->code) {
        const std::string message = errorMessage(errorCode);
        throw RegexError(
            fmt::format("The pattern “{}” is not a valid regular expression.", impl_->pattern),
            fmt::format("RegexError.invalidPattern(pattern: \"{}\", offset: {}, message: \"{}\")",
                        impl_->pattern, errorOffset, message));
    }
    // JIT is an optimisation only: when the platform or the pattern does not support it, the
    // interpreter gives the same results.
    (void)pcre2_jit_compile(impl_->code.get(), PCRE2_JIT_COMPLETE);

    pcre2_pattern_info(impl_->code.get(), PCRE2_INFO_CAPTURECOUNT, &impl_->captureCount);

    impl_->matchContext.reset(pcre2_match_context_create(nullptr));
    if (!impl_->matchContext) {
        throw std::bad_alloc();
    }
    pcre2_set_match_limit(impl_->matchContext.get(), kMatchLimit);
    pcre2_set_depth_limit(impl_->matchContext.get(), kDepthLimit);
    pcre2_set_heap_limit(impl_->matchContext.get(), kHeapLimitKiB);
    pcre2_jit_stack_assign(impl_->matchContext.get(), jitStackOfThisThread, nullptr);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

const std::string& Regex::pattern() const {
    return impl_->pattern;
}

std::size_t Regex::captureGroupCount() const {
    return impl_->captureCount;
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view subject, std::size_t start) const {
    pcre2_match_data* data = threadMatchState().matchData(impl_->captureCount + 1);
    const int filled = impl_->runOrThrow(subject, start, 0, data);
    if (filled == 0) {
        return std::nullopt;
    }
    return impl_->matchFrom(data, filled);
}

std::vector<Regex::Match> Regex::allMatches(std::string_view subject) const {
    std::vector<Match> matches;
    impl_->forEachMatchOrThrow(subject, [&](const Match& match) { matches.push_back(match); });
    return matches;
}

bool Regex::matches(std::string_view subject) const {
    pcre2_match_data* data = threadMatchState().matchData(impl_->captureCount + 1);
    return impl_->runOrThrow(subject, 0, 0, data) > 0;
}

bool Regex::matchesEntirely(std::string_view subject) const {
    pcre2_match_data* data = threadMatchState().matchData(impl_->captureCount + 1);
    // Anchoring at match time (rather than checking where the first match ends) lets the matcher
    // backtrack into alternatives: "a|ab" matches all of "ab".
    return impl_->runOrThrow(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, data) > 0;
}

std::string Regex::replacingMatches(std::string_view subject,
                                    std::string_view replacementTemplate) const {
    PartialReplacement replaced = replacingMatchesWithinLimits(subject, replacementTemplate);
    if (replaced.unsearchedFrom) {
        throw RegexLimitError(impl_->pattern, *replaced.unsearchedFrom);
    }
    return std::move(replaced.text);
}

Regex::PartialReplacement
Regex::replacingMatchesWithinLimits(std::string_view subject,
                                    std::string_view replacementTemplate) const {
    const std::vector<TemplatePiece> pieces =
        parseTemplate(replacementTemplate, impl_->captureCount);
    PartialReplacement result;
    std::size_t copiedUpTo = 0;
    result.unsearchedFrom = impl_->forEachMatch(subject, [&](const Match& match) {
        const Match::Range range = match.range();
        if (range.location < copiedUpTo) {
            return; // cannot happen: matches come in order and never overlap
        }
        result.text.append(subject.substr(copiedUpTo, range.location - copiedUpTo));
        for (const TemplatePiece& piece : pieces) {
            if (piece.group) {
                result.text.append(match.group(subject, *piece.group));
            } else {
                result.text.append(piece.literal);
            }
        }
        copiedUpTo = range.location + range.length;
    });
    // A search that stopped may have stopped inside the text after the last match; what was
    // searched of it holds no match and stays.
    const std::size_t searchedUpTo = result.unsearchedFrom.value_or(subject.size());
    if (searchedUpTo > copiedUpTo) {
        result.text.append(subject.substr(copiedUpTo, searchedUpTo - copiedUpTo));
    }
    return result;
}

std::string Regex::escapedPattern(std::string_view text) {
    // A backslash before any ASCII punctuation or white space makes it literal, also inside a
    // class and under the extended syntax (where bare white space and "#" would be dropped), so
    // escaping slightly more than strictly needed is safe.
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool isPunctuationOrSpace =
            byte < 0x80 && (c == ' ' || (c >= '\t' && c <= '\r') || (c >= '!' && c <= '/') ||
                            (c >= ':' && c <= '@') || (c >= '[' && c <= '`' && c != '_') ||
                            (c >= '{' && c <= '~'));
        if (isPunctuationOrSpace) {
            result.push_back('\\');
        }
        result.push_back(c);
    }
    return result;
}

} // namespace veltrane
