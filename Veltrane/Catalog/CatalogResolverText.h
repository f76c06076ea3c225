#pragma once

// Text operations that the update-source resolvers share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// The first present text that is non-empty once trimmed of white space and line breaks, trimmed;
// none when there is none.
[[nodiscard]] std::optional<std::string>
firstTrimmedNonEmpty(const std::vector<std::optional<std::string>>& texts);

// The words of the text (split at white space and line breaks) joined by single blanks.
[[nodiscard]] std::string joinedWords(std::string_view text);

// Release notes as single-spaced lines: every line trimmed, runs of white space inside a line
// made one blank, blank lines dropped, at most the first `summarizedReleaseNotesLimit`
// characters kept. None for an absent text or one that is empty once reduced.
inline constexpr std::size_t summarizedReleaseNotesLimit = 4000;
[[nodiscard]] std::optional<std::string>
summarizedReleaseNotes(const std::optional<std::string>& notes);

} // namespace veltrane
