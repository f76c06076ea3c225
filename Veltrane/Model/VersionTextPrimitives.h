#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Small pure rules on version texts as publishers write them (Info.plist strings, appcast items,
// vendor feeds, Homebrew cask versions, registry versions). None of them fails: an input that does
// not fit gives none or false.
//
// Terms: *trimmed* is without white space and line breaks at both ends; *blank* is empty after
// trimming; a *number character* has a Unicode numeric type; a *run* is a maximal sequence of
// number characters. Where a rule reads a run as an integer it accepts only ASCII digits with an
// optional leading sign and no overflow of 64 bits. Texts and runs compare as equal when they are
// canonically equivalent.
namespace veltrane {

// Splits the text into its runs, every other character separating them, as a general split
// does: at most `maxSplits` splits are made (the rest of the text, separators included, is the
// last element) and empty runs are dropped when `omittingEmptyRuns` is set. With empty runs kept,
// "a.1" gives "", "", "1".
[[nodiscard]] std::vector<std::string>
numericRuns(std::string_view text, std::size_t maxSplits = std::numeric_limits<std::size_t>::max(),
            bool omittingEmptyRuns = true);

// The version of a "version,build" text such as a cask's "1.2.3,456": the trimmed part before the
// first comma, when it holds a number character and the part after the comma holds a digit and is
// one plain token (an ASCII letter or digit, then letters, digits, ".", ",", "_" or "-"). Any other
// text comes back unchanged.
[[nodiscard]] std::string trimmedVersionBeforeComma(std::string_view text);

// The runs of the text, in order; none gives an empty list.
[[nodiscard]] std::vector<std::string> versionNumberRuns(std::string_view text);
// The runs without their leading "0"s; a run of zeros becomes "0".
[[nodiscard]] std::vector<std::string> normalizedNumberRuns(std::string_view text);

// A dotted numeric version reduced to three components: three pieces give the trimmed text; four
// give the last three when the first is at least 100 ("131.1.73.104" gives "1.73.104") or the
// first three when the last is "0" ("1.2.3.0" gives "1.2.3"). Empty pieces, pieces with other
// characters and any other count give none.
[[nodiscard]] std::optional<std::string> numericVersionComponents(std::string_view text);

// The version in front of a qualifier: the trimmed text up to its first "-", "_", "+", space or
// "(", when that part is three or more dot-separated digit groups and the qualifier holds a number
// character. "2.3.1-beta4" gives "2.3.1"; "2.3.1-beta" and "2.3-rc1" give none.
[[nodiscard]] std::optional<std::string> versionPrefixBeforeQualifier(std::string_view text);

// Whether the text reads as a date: a first run of eight characters starting "20" ("20240115"),
// or a first run of four starting "20" followed by a month (1-12) and a day (1-31) run.
[[nodiscard]] bool looksLikeDate(std::string_view text);

// Whether the first run is a year of this century: four characters, 2000 to 2099.
[[nodiscard]] bool firstRunIsYear(std::span<const std::string> runs);

// Whether the texts are one version but for their last run ("5.2.1" and "5.2.7"): the same number
// of normalized runs, at least two, and either the texts compare equal or every run but the last
// is equal.
[[nodiscard]] bool differsOnlyInLastRun(std::string_view a, std::string_view b);

// Whether the texts belong to one family of versions: both have runs, and they have as many runs,
// or the same first run, or `b`'s first run is below 1000 (a marketing version next to a build
// such as "131.0.1" and "1.73").
[[nodiscard]] bool sharesVersionFamily(std::string_view a, std::string_view b);

// The revision a Homebrew cask version carries after its first comma ("4.2.1,8123" gives "8123"),
// when the part before the comma is the installed version (both trimmed) and the revision is not
// blank.
[[nodiscard]] std::optional<std::string>
homebrewCaskRevision(std::optional<std::string_view> caskVersion,
                     std::optional<std::string_view> installedVersion);

// The trimmed text, or none when it is absent or blank.
[[nodiscard]] std::optional<std::string> trimmedNonBlank(std::optional<std::string_view> text);
// The trimmed, lower-cased text, or none when it is absent or blank.
[[nodiscard]] std::optional<std::string>
trimmedLowercasedNonBlank(std::optional<std::string_view> text);
// Whether the text is present and not blank.
[[nodiscard]] bool hasNonBlankText(std::optional<std::string_view> text);

// Whether a text is a date written as a version, "20YY.MM.DD" with two-digit month and day, that
// names a real day of the Gregorian calendar ("2024.02.29" is one, "2023.02.29" and "2024.2.05"
// are not).
[[nodiscard]] bool isCalendarDateVersion(std::string_view text);

} // namespace veltrane
