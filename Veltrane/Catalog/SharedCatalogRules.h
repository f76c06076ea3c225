#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/URL.h"

// Small rules of the curated catalog that publisher trust, the installers, the Homebrew code and
// the hosted catalog share. Each is a pure function of its arguments.
namespace veltrane {

// An Apple team identifier is ten ASCII upper-case letters or digits.
inline constexpr std::size_t teamIdentifierLength = 10;

// Trimmed of white space and line breaks and upper-cased; given only when the result is exactly
// ten characters of A-Z and 0-9. Absent otherwise (and for absent input).
[[nodiscard]] std::optional<std::string>
normalizedTeamIdentifier(std::optional<std::string_view> text);

// -1, 0 or 1 as `lhs` sorts before, with or after `rhs`; a missing position counts as 0, so
// [1, 2] and [1, 2, 0] are equal.
[[nodiscard]] int compareVersionComponents(const std::vector<long long>& lhs,
                                           const std::vector<long long>& rhs);

// The Homebrew bottle tag of a macOS release on an architecture ("arm64_sequoia", "sonoma");
// none for an unknown architecture or a release Homebrew names no bottles for.
[[nodiscard]] std::optional<std::string> homebrewBottleTag(VeltraneArchitecture architecture,
                                                           int majorVersion, int minorVersion);

// A name reduced for comparison: trimmed, lower-cased, every character that is not a Unicode
// letter, mark or digit dropped ("Android Studio" and "android-studio" give "androidstudio").
// None when nothing is left.
[[nodiscard]] std::optional<std::string> normalizedNameKey(std::string_view text);

// Where a cask's application stanza puts its applications: the target first when it names an
// application, then each ".app" name in order ("~" paths inside `homeFolder`, absolute paths as
// they are, bare names in /Applications, or inside a target that names a folder).
[[nodiscard]] std::vector<URL>
homebrewArtifactApplicationURLs(const std::vector<std::string>& appNames,
                                const std::optional<std::string>& target,
                                const std::filesystem::path& homeFolder);

// The strings, in input order and as spelled, whose lower-case form is in `lowercasedSet`.
[[nodiscard]] std::vector<std::string>
lowercasedMatches(const std::vector<std::string>& strings,
                  const std::set<std::string, std::less<>>& lowercasedSet);

// Records keyed by the lower-case form of their `bundleIdentifier`, each key holding its records
// in input order.
template <class Record>
[[nodiscard]] std::map<std::string, std::vector<Record>>
groupedByLowercasedBundleIdentifier(const std::vector<Record>& records) {
    std::map<std::string, std::vector<Record>> groups;
    for (const Record& record : records) {
        groups[text::lowercased(record.bundleIdentifier)].push_back(record);
    }
    return groups;
}

// URLs keyed by their decoded path, in input order.
[[nodiscard]] std::map<std::string, std::vector<URL>> groupedByPath(const std::vector<URL>& urls);

// Strings keyed by themselves: a key's list holds one copy per occurrence.
[[nodiscard]] std::map<std::string, std::vector<std::string>>
groupedByValue(const std::vector<std::string>& strings);

} // namespace veltrane
