#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode-aware text helpers on ICU. Texts are UTF-8; invalid sequences are treated as U+FFFD and
// never crash. Locale-dependent operations use the root locale unless a locale is given, so the
// results do not change with the machine's settings.
namespace veltrane::text {

// Length in bytes of the well-formed UTF-8 sequence starting at `offset`, or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF are ill-formed).
[[nodiscard]] std::size_t validUTF8SequenceLength(std::string_view text, std::size_t offset);
[[nodiscard]] bool isValidUTF8(std::string_view text);
// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
[[nodiscard]] std::string repairedUTF8(std::string_view text);

// Removes white space and line breaks (the Unicode White_Space set) at both ends.
[[nodiscard]] std::string trimmed(std::string_view text);
[[nodiscard]] bool isWhitespaceOrNewline(char32_t c);
// Whether the code point has a Unicode numeric type (decimal digits, other digits, numerals).
[[nodiscard]] bool isNumberCharacter(char32_t c);

// Full Unicode case mapping (root locale).
[[nodiscard]] std::string lowercased(std::string_view text);
[[nodiscard]] std::string uppercased(std::string_view text);

// Equality after full lower-casing ("ignoring letter case"); diacritics still count.
[[nodiscard]] bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Comparison that ignores case and diacritics (é = E), as a case- and diacritic-insensitive
// compare does. Result is -1, 0 or +1.
// Both texts are reduced to a key (canonical decomposition, full case folding, non-spacing marks
// removed) and the keys compared by code point, so "Résumé" equals "resume" and "Straße" equals
// "STRASSE". Prefix and containment work on the same keys, so they stay right when one character
// folds to several ("STRASS" is a prefix of "Straße"). An empty prefix or needle is always found.
[[nodiscard]] int compareIgnoringCaseAndDiacritics(std::string_view a, std::string_view b);
[[nodiscard]] bool equalsIgnoringCaseAndDiacritics(std::string_view a, std::string_view b);
[[nodiscard]] bool hasPrefixIgnoringCaseAndDiacritics(std::string_view text,
                                                      std::string_view prefix);
[[nodiscard]] bool containsIgnoringCaseAndDiacritics(std::string_view text,
                                                     std::string_view needle);

// Localized standard comparison: the natural order a file browser uses for names (case-insensitive,
// digit runs compared by value). Result is -1, 0 or +1.
// Root-locale collation with numeric ordering: letters and digit values decide first
// ("file2" < "file10", "Version 1.9" < "Version 1.10"), then diacritics (a < á < b), then case as a
// tie-break (lowercase first: "abc" < "ABC"), then code points. Only canonically equivalent texts
// compare equal, so sorting is deterministic. Safe to call from any thread.
[[nodiscard]] int localizedStandardCompare(std::string_view a, std::string_view b);

// Localized case-insensitive comparison: root-locale collation in which letter case never counts
// but diacritics do ("apple" = "APPLE", "resume" < "résumé" < "rest"). Result is -1, 0 or +1.
[[nodiscard]] int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// Stable sort by the localized standard order of the key.
template <typename T, typename KeyFn>
void sortByLocalizedStandard(std::vector<T>& items, KeyFn key) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        return localizedStandardCompare(key(a), key(b)) < 0;
    });
}

// At most `maxCharacters` user-perceived characters (grapheme clusters); never splits one.
[[nodiscard]] std::string truncatedToGraphemes(std::string_view text, std::size_t maxCharacters);
[[nodiscard]] std::size_t graphemeCount(std::string_view text);

} // namespace veltrane::text
