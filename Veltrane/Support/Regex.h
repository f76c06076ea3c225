#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/Error.h"

namespace veltrane {

class RegexError : public Error {
public:
    using Error::Error;
};

// The matcher reached its limits before it could tell whether the subject matches. This is not
// "no match": a filter that must not let anything through treats the unsearched text as a hit.
class RegexLimitError : public RegexError {
public:
    RegexLimitError(const std::string& pattern, std::size_t position);

    // Byte offset in the subject from which the search could not be finished; everything before
    // it was searched.
    [[nodiscard]] std::size_t position() const { return position_; }

private:
    std::size_t position_;
};

// A compiled PCRE2 pattern in UTF mode with Unicode properties and "any newline". Matching is
// bounded by match, depth and stack limits so hostile input cannot hang a caller; a search that
// reaches them throws RegexLimitError (or, for replacingMatchesWithinLimits, says where it
// stopped) rather than passing for no match. A compiled Regex is immutable and may be shared
// between threads. A subject that is not valid UTF-8 never matches.
class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool dotMatchesLineSeparators = false;
        bool anchorsMatchLines = false;
    };

    // One match: the byte ranges of the whole match (group 0) and of each capture group; a group
    // that did not take part is absent.
    struct Match {
        struct Range {
            std::size_t location = 0;
            std::size_t length = 0;
        };
        std::vector<std::optional<Range>> groups;

        [[nodiscard]] Range range() const { return *groups.at(0); }
        // The text of group `index` in `subject`, or an empty view when the group did not take
        // part.
        [[nodiscard]] std::string_view group(std::string_view subject, std::size_t index) const;
    };

    // Throws RegexError when the pattern does not compile.
    explicit Regex(std::string_view pattern);
    Regex(std::string_view pattern, Options options);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    [[nodiscard]] const std::string& pattern() const;
    [[nodiscard]] std::size_t captureGroupCount() const;

    // Each query below throws RegexLimitError when the matcher reaches its limits.
    [[nodiscard]] std::optional<Match> firstMatch(std::string_view subject,
                                                  std::size_t start = 0) const;
    [[nodiscard]] std::vector<Match> allMatches(std::string_view subject) const;
    [[nodiscard]] bool matches(std::string_view subject) const;
    // Whether the whole subject matches (as if the pattern were anchored at both ends).
    [[nodiscard]] bool matchesEntirely(std::string_view subject) const;
    // Replaces every match by the template, in which "$0".."$9" stand for the groups and "\$"
    // for a dollar sign, as the platform's template replacement does. A "$" takes as many digits
    // as still name an existing group ("$10" with one group is group 1, then "0"); a group that
    // did not take part or does not exist inserts nothing; a backslash makes the next character
    // literal. After an empty match the search moves on by one character.
    [[nodiscard]] std::string replacingMatches(std::string_view subject,
                                               std::string_view replacementTemplate) const;

    // What a replacement pass that stops at the matcher's limits leaves.
    struct PartialReplacement {
        // The subject with every match replaced, up to `unsearchedFrom` when the search stopped
        // there (the unsearched rest is not included), else all of it.
        std::string text;
        // Byte offset in the subject from which nothing was searched; absent when the search
        // reached the end.
        std::optional<std::size_t> unsearchedFrom;
    };
    // replacingMatches for callers that decide themselves what becomes of text the matcher could
    // not search (a filter that must fail closed); never throws RegexLimitError.
    [[nodiscard]] PartialReplacement
    replacingMatchesWithinLimits(std::string_view subject,
                                 std::string_view replacementTemplate) const;

    // Escapes every character that has a meaning in a pattern.
    [[nodiscard]] static std::string escapedPattern(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace veltrane
