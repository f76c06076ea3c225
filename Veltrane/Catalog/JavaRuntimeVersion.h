#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The version of an installed Java runtime as the nested inventory orders its rows: "17.0.2",
// "21", "17-ea", "17.0.2+8", "17.0.2+8-LTS". Plain value; every operation is pure apart from the
// release-file read and never throws.
struct JavaRuntimeVersion {
    // The longest text `parse` looks at; anything longer is no version.
    static constexpr std::size_t maximumTextLength = 128;
    // The largest release file the refinement reads.
    static constexpr std::size_t maximumReleaseFileSize = 65536;

    // The dot-separated numbers, at least one, without trailing zero components beyond the first
    // ("11.0.0" keeps 11, "0.0" keeps 0), so that equal versions have equal cores.
    std::vector<std::uint64_t> core;
    // The text after "-" (ASCII letters, digits and dots).
    std::optional<std::string> prerelease;
    // The number after "+"; a "-" suffix after it ("+8-LTS") is accepted and dropped.
    std::optional<std::uint64_t> build;

    bool operator==(const JavaRuntimeVersion&) const = default;

    // The version the text spells, or none when the text is longer than `maximumTextLength`, is
    // not entirely of the form above (an update written "1.8.0_392" is not), or holds a number
    // beyond 64 bits.
    [[nodiscard]] static std::optional<JavaRuntimeVersion> parse(std::string_view text);

    // Orders this version against `other`: cores first (a missing component counts as 0), then a
    // pre-release comes before its release, a numeric pre-release before a lettered one (numeric
    // ones by value, lettered ones by character code), then the build numbers. When either side
    // has no build the two are the same, so "17" is the same as both "17+5" and "17+7" while
    // "17+5" comes before "17+7": sameness is not transitive, and a sort that needs a strict weak
    // order must break such ties itself.
    [[nodiscard]] ComparisonResult compare(const JavaRuntimeVersion& other) const;

    // The version text found elsewhere for the JDK bundle at `bundleURL` (its Info.plist, say),
    // refined with the one its "Contents/Home/release" file records under JAVA_RUNTIME_VERSION,
    // else JAVA_VERSION, when that one has the same core and pre-release (it may add a build).
    // The file is never read through a symbolic link; a file that is missing, larger than
    // `maximumReleaseFileSize`, not UTF-8, or without exactly one quoted agreeing line for a key
    // leaves `versionText` unchanged, as does a `versionText` that does not parse.
    [[nodiscard]] static std::string releaseFileVersion(std::string_view versionText,
                                                        const URL& bundleURL);
};

// A Java version text in the form the catalogs accept: a valid catalog version that does not
// begin "1.8." comes back unchanged; the old update form "1.8.0_392" (optionally "-b08") becomes
// "8.0.392" ("8.0.392+08"); anything else gives none.
[[nodiscard]] std::optional<std::string> normalizeJavaVersionString(std::string_view text);

} // namespace veltrane
