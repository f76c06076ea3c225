#include "Veltrane/Model/ReleaseChannelClassification.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string>

#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// The patterns are compiled once; a compiled Regex is immutable and shared between threads.
struct ChannelPatterns {
    Regex releaseCandidate{
        R"((?:^|[^a-z0-9])(?:rc|release[ -]?candidate)[ ._-]*\d*(?:$|[^a-z0-9]))"};
    Regex testOrExperimentalVersion{R"((?i)(?:^|[ ._-])(?:test|experimental)(?:$|[ ._-]|[0-9]))"};
    Regex lowercaseBetaSuffixVersion{R"(^[0-9]+(?:\.[0-9]+){1,2}b[0-9]*$)"};
    Regex betaSuffixVersion{R"((?i)^v?[0-9]+(?:\.[0-9]+){1,3}beta(?:$|[ ._-]|[0-9]))"};
    Regex betaWord{R"((?:^|[^a-z0-9])beta[ ._-]*\d*(?:$|[^a-z0-9]))"};
    Regex prereleaseWord{
        R"((?:^|[^a-z0-9])(?:alpha|canary|dev(?:elopment)?|eap|early[ -]?access|insider|nightly|pre(?:release|view)?|snapshot)[ ._-]*\d*(?:$|[^a-z0-9]))"};
    Regex packageChannelSuffix{R"((?:@|-)(?:beta|alpha|dev|canary|nightly|preview|eap)$)"};
};

const ChannelPatterns& patterns() {
    static const ChannelPatterns compiled;
    return compiled;
}

constexpr std::array<std::string_view, 3> prereleaseChannelIdentifiers = {"test", "experimental",
                                                                          "unstable"};
constexpr std::array<std::string_view, 3> phasedRolloutWords = {"phased", "cohort", "rolling out"};
constexpr std::array<std::string_view, 2> stableWords = {"stable", " ga "};

// Every pattern needs one of its literal words in the text, so a text without any of them is
// answered without running the pattern. The searches on the combined text are case-sensitive
// like its patterns; the version text's case-insensitive patterns are pre-checked only on ASCII
// texts, where ignoring case cannot reach beyond the ASCII letters.
constexpr std::array<std::string_view, 2> releaseCandidateWords = {"rc", "candidate"};
constexpr std::array<std::string_view, 1> betaWords = {"beta"};
constexpr std::array<std::string_view, 9> prereleaseWords = {
    "alpha", "canary", "dev", "eap", "early", "insider", "nightly", "pre", "snapshot"};
constexpr std::array<std::string_view, 2> testVersionWords = {"test", "experimental"};

bool containsAny(std::string_view text, std::span<const std::string_view> words) {
    for (const auto word : words) {
        if (text.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// The version-only rules: "1.0-test", "2.1b3", "v5.2beta".
bool versionNamesBeta(std::string_view version, const ChannelPatterns& compiled) {
    if (!isASCII(version)) {
        return compiled.testOrExperimentalVersion.matches(version) ||
               compiled.lowercaseBetaSuffixVersion.matches(version) ||
               compiled.betaSuffixVersion.matches(version);
    }
    const std::string folded = asciiLowercased(version);
    return (containsAny(folded, testVersionWords) &&
            compiled.testOrExperimentalVersion.matches(version)) ||
           (version.find('b') != std::string_view::npos &&
            compiled.lowercaseBetaSuffixVersion.matches(version)) ||
           (containsAny(folded, betaWords) && compiled.betaSuffixVersion.matches(version));
}

// The present texts trimmed, lower-cased and joined with one space. A present blank text still
// takes its place, so the result can hold doubled or trailing spaces.
std::string combinedText(std::initializer_list<std::optional<std::string_view>> texts) {
    std::string combined;
    bool first = true;
    for (const auto& text : texts) {
        if (!text) {
            continue;
        }
        if (!first) {
            combined.push_back(' ');
        }
        first = false;
        combined += text::lowercased(version_text::trimmedView(*text));
    }
    return combined;
}

} // namespace

AppReleaseChannel inferReleaseChannel(std::optional<std::string_view> version,
                                      std::optional<std::string_view> label,
                                      std::optional<std::string_view> channel,
                                      AppReleaseChannel fallback) {
    const ChannelPatterns& compiled = patterns();
    const std::string combined = combinedText({version, label, channel});
    if (containsAny(combined, releaseCandidateWords) &&
        compiled.releaseCandidate.matches(combined)) {
        return AppReleaseChannel::releaseCandidate;
    }
    if (channel) {
        const std::string lowercasedChannel = text::lowercased(*channel);
        for (const auto identifier : prereleaseChannelIdentifiers) {
            if (lowercasedChannel == identifier) {
                return AppReleaseChannel::beta;
            }
        }
    }
    if (version && versionNamesBeta(*version, compiled)) {
        return AppReleaseChannel::beta;
    }
    if ((containsAny(combined, betaWords) && compiled.betaWord.matches(combined)) ||
        (containsAny(combined, prereleaseWords) && compiled.prereleaseWord.matches(combined))) {
        return AppReleaseChannel::beta;
    }
    if (containsAny(combined, phasedRolloutWords)) {
        return AppReleaseChannel::phasedCohort;
    }
    if (containsAny(combined, stableWords)) {
        return AppReleaseChannel::stable;
    }
    return fallback;
}

AppReleaseChannel inferPackageReleaseChannel(std::optional<std::string_view> version,
                                             std::optional<std::string_view> packageToken) {
    const AppReleaseChannel fromVersion =
        inferReleaseChannel(version, std::nullopt, std::nullopt, AppReleaseChannel::stable);
    if (fromVersion != AppReleaseChannel::stable) {
        return fromVersion;
    }
    const std::string token = packageToken ? text::lowercased(*packageToken) : std::string();
    if (patterns().packageChannelSuffix.matches(token)) {
        return AppReleaseChannel::beta;
    }
    return AppReleaseChannel::stable;
}

} // namespace veltrane
