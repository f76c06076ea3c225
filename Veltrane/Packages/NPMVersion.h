#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Strict semantic versions as the npm side accepts them for installed packages, registry answers
// and the Node and npm tools, and as Cargo crates and Go modules are ordered. A text that does not
// parse is not a version: callers refuse rather than guess.

// Longer texts are never versions.
inline constexpr std::size_t npmVersionMaximumLength = 256;

// A parsed version. Build metadata ("+...") is dropped when parsing and plays no part in
// equality or order.
struct NPMVersion {
    // Exactly three numbers (major, minor, patch) when parsed; values built directly may hold
    // any count and then order lexicographically (1.2 before 1.2.0).
    std::vector<std::int64_t> core;
    // Dot-separated pre-release identifiers in order; empty for a release.
    std::vector<std::string> prerelease;

    // Absent unless the whole text is MAJOR.MINOR.PATCH (no leading zeros, each fitting a signed
    // 64-bit integer), optionally followed by "-" and non-empty dot-separated identifiers of
    // ASCII letters, digits and "-" (an all-digit identifier longer than one character may not
    // begin with "0"), optionally followed by "+" and build identifiers of the same characters.
    // No leading "v", no surrounding white space, at most `npmVersionMaximumLength` characters.
    [[nodiscard]] static std::optional<NPMVersion> parse(std::string_view text);

    bool operator==(const NPMVersion&) const = default;

    // Semantic-version precedence: cores first; with equal cores a pre-release precedes its
    // release; identifiers pairwise (all-digit ones numerically and below the others, the others
    // by character code); a shorter list of otherwise equal identifiers first.
    friend std::strong_ordering operator<=>(const NPMVersion& a, const NPMVersion& b);
};

// A version text checked by the rules of `NPMVersion::parse` and read in place, without copying:
// for code that only needs to order or compare many texts. Views the caller's text, which must
// outlive it. Orders and compares exactly as the parsed `NPMVersion` does.
class NPMVersionText {
public:
    [[nodiscard]] static std::optional<NPMVersionText> parse(std::string_view text);

    [[nodiscard]] const std::array<std::int64_t, 3>& core() const { return core_; }
    // The pre-release identifiers as written, joined by "."; empty for a release.
    [[nodiscard]] std::string_view prereleaseText() const { return prerelease_; }
    // The build metadata after "+" as written; empty when there is none.
    [[nodiscard]] std::string_view buildText() const { return build_; }

    // The owned value `NPMVersion::parse` gives for the same text.
    [[nodiscard]] NPMVersion version() const;

    friend bool operator==(const NPMVersionText& a, const NPMVersionText& b) {
        return a.core_ == b.core_ && a.prerelease_ == b.prerelease_;
    }
    friend std::strong_ordering operator<=>(const NPMVersionText& a, const NPMVersionText& b);

private:
    NPMVersionText() = default;

    std::array<std::int64_t, 3> core_{};
    std::string_view prerelease_;
    std::string_view build_;
};

// Whether the text holds a Unicode scalar outside "0123456789vVxX.*+<>=^~|- " (the characters
// of a plain version range). An empty text gives false. Decides whether a range that npm reported
// may be quoted in a message.
[[nodiscard]] bool containsCharactersOutsideNPMRangeSet(std::string_view text);

} // namespace veltrane

template <>
struct std::hash<veltrane::NPMVersion> {
    std::size_t operator()(const veltrane::NPMVersion& version) const;
};
