#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Veltrane/Platform/HostFacts.h"
#include "Veltrane/Services/VersionText.h"

namespace veltrane {

// The three-way result of every comparison. The raw values are the ones callers test: -1 when the
// first operand is older than the second, 0 for equal rank, +1 when the first is newer.
enum class ComparisonResult : int { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

[[nodiscard]] constexpr int toRawValue(ComparisonResult result) noexcept {
    return static_cast<int>(result);
}

// A version as Semantic Versioning 2.0.0 writes it. After `parse`, `core` always holds three
// identifiers (major, minor, patch), each "0" or digits without a leading zero.
struct SemanticAppVersion {
    std::vector<std::string> core;
    std::vector<std::string> prerelease;
    std::vector<std::string> buildMetadata;

    bool operator==(const SemanticAppVersion&) const = default;

    // Reads a semantic version, first rewriting the pre-release spellings publishers use ("3.0
    // BETA2", "2.1b4", "1.2.3-4.BETA") into semantic form. One- and two-part versions ("1.2")
    // stand only when their labels are recognized. The text is not trimmed.
    [[nodiscard]] static std::optional<SemanticAppVersion> parse(std::string_view text);

    // Whether the labels are ones whose semantic order is meaningful: no pre-release, or one whose
    // first identifier is a known pre-release word ("alpha", "beta", "rc", "pre", "preview", "dev",
    // "nightly", "canary"), optionally followed by number characters ("rc2"), case-sensitive; and
    // no build metadata, or build metadata whose first identifier is not purely ASCII digits.
    [[nodiscard]] static bool hasRecognizedLabels(const SemanticAppVersion& version);

    // Semantic Versioning precedence; build metadata is ignored.
    [[nodiscard]] static ComparisonResult compare(const SemanticAppVersion& a,
                                                  const SemanticAppVersion& b);
};

// A bounded cache of semantic-version parses keyed by the exact text (not trimmed, case kept).
// Failed parses are cached too. Eviction is first-in first-out: a hit never moves an entry.
// Parsing always happens outside the lock, so two threads that miss on one text may both parse
// it; the first store wins.
class SemanticAppVersionParseCache {
public:
    static constexpr std::size_t maximumEntries = 512;
    // Longer texts are parsed on every call and never cached, which bounds the cache's memory.
    static constexpr std::size_t maximumCachedTextBytes = 256;

    // An empty cache of its own; the application shares `shared()`, tests and benchmarks may
    // build their own.
    SemanticAppVersionParseCache();
    SemanticAppVersionParseCache(const SemanticAppVersionParseCache&) = delete;
    SemanticAppVersionParseCache& operator=(const SemanticAppVersionParseCache&) = delete;

    // The one cache of the process, created on first use. It stays a process-wide instance on
    // purpose: every entry is what `SemanticAppVersion::parse` gives for its text (nothing in
    // the application stores anything else into it), so what it holds can change how fast a
    // comparison answers but never what it answers, and its lock makes it safe from any thread.
    // Handing a cache to each of the many callers of the comparison would change none of their
    // results. Tests that need to see or plant entries build a cache of their own.
    [[nodiscard]] static SemanticAppVersionParseCache& shared();

    [[nodiscard]] std::optional<SemanticAppVersion> parsedVersion(std::string_view text);
    // The same lookup without copying the version: null when the text is not a semantic version.
    // A hit allocates nothing.
    [[nodiscard]] std::shared_ptr<const SemanticAppVersion>
    sharedParsedVersion(std::string_view text);

    // Records a parse. A text already present keeps its first value; when the cache is full the
    // oldest stored text makes room.
    void store(std::string_view text, std::optional<SemanticAppVersion> version);

    [[nodiscard]] std::size_t count() const;
    [[nodiscard]] bool contains(std::string_view text) const;

private:
    struct Entry {
        std::shared_ptr<const SemanticAppVersion> version; // null: not a semantic version
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    void storeLocked(std::string_view text, std::shared_ptr<const SemanticAppVersion> version);

    mutable std::mutex lock_;
    std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> entries_;
    // Views of the keys of `entries_` (whose nodes never move), oldest first.
    std::deque<std::string_view> insertionOrder_;
};

// Orders version texts as publishers write them ("2.4", "2.4.1 (5120)", "3.0b2", "1.8.0-rc.1",
// "2024Mar", "1.4.2 Commit 3f9c2ab") and decides whether an offered release is an update. Every
// operation is static, never throws and, apart from the shared parse cache, is pure.
class AppVersionComparator {
public:
    AppVersionComparator() = delete;

    // The full comparison: a trailing " Commit <hex>" is dropped, two month stamps ("2024Mar")
    // compare as dates, two semantic versions with recognized labels compare by precedence, and
    // everything else goes to `basicCompare`. When only one side is such a semantic version, it
    // meets the other side as its release would: the basic rules read it as the numbers before
    // its labels ("3.0.0" for "3.0.0-rc.1", "2.1" for "2.1b4", "1.0.0" for "1.0.0+build.7"), and
    // a tie leaves a pre-release below the other side, so no spelling of a release ranks under
    // its own pre-releases ("3.0.0-rc.1" is older than "3.0 Final", which ranks with "3.0.0").
    [[nodiscard]] static ComparisonResult compare(std::string_view a, std::string_view b);
    // The same with the semantic parses served from `cache` instead of the shared one.
    [[nodiscard]] static ComparisonResult compare(std::string_view a, std::string_view b,
                                                  SemanticAppVersionParseCache& cache);

    // Versions with build labels, then numeric components.
    [[nodiscard]] static ComparisonResult basicCompare(std::string_view a, std::string_view b);

    // True when both texts are non-empty and `candidate` compares newer than `installed`.
    [[nodiscard]] static bool isNewer(std::string_view candidate, std::string_view installed);

    // Whether an offer is an update of the installed copy, also when publishers write the offer
    // as version and build run together ("5.2.5200" for version "5.2", build "5200").
    [[nodiscard]] static bool isNewerOffer(std::string_view offeredVersion,
                                           std::string_view installedVersion,
                                           std::string_view installedBuild);
    // Whether `offer` reads as the installed build rather than a marketing version.
    [[nodiscard]] static bool isBuildNumberOffer(std::string_view offer, std::string_view version,
                                                 std::string_view build);

    // Compares the runs of digits as 64-bit integers, a missing one counting as 0; texts without
    // any number fall back to the localized standard (natural) order.
    [[nodiscard]] static ComparisonResult compareNumericComponents(std::string_view a,
                                                                   std::string_view b);

    // Compares texts such as "1.2.3 (45)" by version, then by build labels; none when neither
    // text has build labels or the labels do not decide.
    [[nodiscard]] static std::optional<ComparisonResult>
    compareVersionAndBuildParts(std::string_view a, std::string_view b);

    // Whether some element has the same rank as `version` (basic comparison).
    [[nodiscard]] static bool listContainsVersion(const std::vector<std::string>& versions,
                                                  std::string_view version);
    // Whether some element is newer than `version` (basic comparison).
    [[nodiscard]] static bool listHasNewerVersion(const std::vector<std::string>& versions,
                                                  std::string_view version);
};

namespace detail {
// What the build-label rule reads from one text: the version before its build labels, or the
// whole text's normalized dotted version when it has none; and its build labels as written.
struct BuildPartsReading {
    std::optional<std::string> version;
    std::optional<std::vector<std::string>> labels; // none: the text has no build labels

    BuildPartsReading() = default;
    explicit BuildPartsReading(std::string_view text);
    BuildPartsReading(std::string_view text,
                      std::optional<version_text::VersionWithBuildLabels> parts);
};

// Everything the basic rules read from one text, derived once.
struct BasicVersionReading {
    std::string text; // for the natural order of texts without numbers
    version_text::NumericComponents components;
    BuildPartsReading buildParts;

    BasicVersionReading() = default;
    explicit BasicVersionReading(std::string_view text);
};
} // namespace detail

// The facts the full comparison reads from one version text, derived once, so that sorting many
// texts compares facts instead of parsing both texts at every step. Comparing two keys gives
// exactly what `AppVersionComparator::compare` gives for their texts.
class AppVersionSortKey {
public:
    explicit AppVersionSortKey(std::string_view text);

    [[nodiscard]] static ComparisonResult compare(const AppVersionSortKey& a,
                                                  const AppVersionSortKey& b);

private:
    // The first three numbers the basic rules read (0 for missing ones), which are also the
    // core of a semantic version. When `leadDecides_` holds on both sides and they differ, they
    // decide the comparison: kept first, they answer most comparisons of a sort from one cache
    // line of each key.
    std::array<std::int64_t, 3> lead_{};
    bool leadDecides_ = false;
    std::optional<int> monthStamp_;
    // Set only for a semantic version with recognized labels.
    std::optional<SemanticAppVersion> semantic_;
    // What the basic rules read: the text itself, or for a semantic version its release text.
    detail::BasicVersionReading basic_;
};

// The running system's version: major, minor and patch joined by ".", the patch always written
// ("14.5.0"). Compatibility rules pass it as the version of the running system.
[[nodiscard]] std::string currentMacOSVersionString(const HostFacts& host);
[[nodiscard]] std::string currentMacOSVersionString();

namespace detail {
// Runs every rewrite step and the final pattern of `SemanticAppVersion::parse` without the cheap
// pre-checks that let `parse` skip steps; tests use it to show the pre-checks change no result.
[[nodiscard]] std::optional<SemanticAppVersion>
parseSemanticVersionRunningEveryStep(std::string_view text);
} // namespace detail

} // namespace veltrane

template <>
struct std::hash<veltrane::SemanticAppVersion> {
    std::size_t operator()(const veltrane::SemanticAppVersion& version) const noexcept;
};
