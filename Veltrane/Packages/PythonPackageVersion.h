#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane {

// Longer texts are never Python package versions.
inline constexpr std::size_t pythonPackageVersionMaximumLength = 200;

// Pre-release kinds, in their order.
inline constexpr std::int64_t pythonPreReleaseAlpha = 0;
inline constexpr std::int64_t pythonPreReleaseBeta = 1;
inline constexpr std::int64_t pythonPreReleaseCandidate = 2;

// A Python package version as PEP 440 defines it, with PEP 440's total order. Parsing normalises
// the spelling: letter case, the alternative labels (alpha, c, pre, preview, rev, r), separators,
// implicit numbers and implicit post-releases ("1.0-1") all reduce to the fields below, so 1.0,
// 1.0.0, v1.0 and V1.0.0 are equal versions.
struct PythonPackageVersion {
    // The text exactly as given (not normalised).
    std::string raw;
    std::int64_t epoch = 0;
    // At least one number, in text order; trailing zeros are kept.
    std::vector<std::int64_t> release;
    // (kind, number): kind one of the pythonPreRelease constants; number 0 when none was written.
    std::optional<std::pair<std::int64_t, std::int64_t>> pre;
    // 0 when a post-release is named without a number.
    std::optional<std::int64_t> post;
    // 0 when a development release is named without a number.
    std::optional<std::int64_t> dev;
    // Local-version segments in lower case; empty when there is none.
    std::vector<std::string> local;

    // Absent unless the whole text, lower-cased, is a PEP 440 version: optional "v", optional
    // epoch "N!", release numbers "N(.N)*", optional pre-release, post-release and development
    // segments with their usual spellings and separators, optional local part "+segments". Only
    // ASCII digits count; nothing is trimmed; numbers must fit a signed 64-bit integer; at most
    // `pythonPackageVersionMaximumLength` characters.
    [[nodiscard]] static std::optional<PythonPackageVersion> parse(std::string_view text);

    // Epoch, release (missing positions count as 0), pre-release (a development release of a
    // final version before its alphas; final and post releases after every candidate),
    // post-release (none before 0), development release (before the same version without one),
    // then local segments (numeric ones as numbers and above alphanumeric ones; a version without
    // a local part first). `raw` takes no part.
    friend std::weak_ordering operator<=>(const PythonPackageVersion& a,
                                          const PythonPackageVersion& b);
    // Neither is less than the other: 1.0 == 1.0.0 and 1.0+01 == 1.0+1.
    friend bool operator==(const PythonPackageVersion& a, const PythonPackageVersion& b) {
        return (a <=> b) == 0;
    }
};

} // namespace veltrane
