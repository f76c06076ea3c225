#include "Veltrane/Sources/AppVersionComparator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Vendors/VendorText.h"

namespace veltrane {

namespace {

constexpr std::array<std::string_view, 8> recognizedPrereleaseWords = {
    "alpha", "beta", "rc", "pre", "preview", "dev", "nightly", "canary"};

ComparisonResult resultFromSign(long long sign) noexcept {
    if (sign < 0) {
        return ComparisonResult::orderedAscending;
    }
    return sign > 0 ? ComparisonResult::orderedDescending : ComparisonResult::orderedSame;
}

template <typename T>
ComparisonResult compareValues(const T& a, const T& b) noexcept {
    if (a < b) {
        return ComparisonResult::orderedAscending;
    }
    return b < a ? ComparisonResult::orderedDescending : ComparisonResult::orderedSame;
}

bool isASCIIDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Digit strings without leading zeros order by length first, then character by character.
ComparisonResult compareLengthThenCodeUnits(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return compareValues(a.size(), b.size());
    }
    return resultFromSign(a.compare(b));
}

std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// ---- Semantic parse -------------------------------------------------------------------------

// The rewrite steps, in order, and the final shape every semantic version must have. Every
// pattern is anchored at both ends; all of them begin with an ASCII digit.
struct SemanticPatterns {
    Regex uppercaseNumberFirst{R"(^([0-9]+\.[0-9]+\.[0-9]+)-([0-9]+)\.(ALPHA|BETA|RC|NIGHTLY)$)"};
    Regex uppercaseWord{
        R"(^([0-9]+(?:\.[0-9]+){1,2})[- ]?(ALPHA|BETA|RC|PREVIEW|NIGHTLY)([0-9]*)$)"};
    Regex wordWithNumber{R"(^([0-9]+(?:\.[0-9]+){1,2})-(alpha|beta|rc|preview|nightly)([0-9]+)$)"};
    Regex attachedWordWithNumber{R"(^([0-9]+\.[0-9]+\.[0-9]+)(alpha|beta|rc)([0-9]+)$)"};
    Regex spacedWord{R"(^([0-9]+\.[0-9]+\.[0-9]+) (alpha|beta|rc)$)"};
    Regex shortBetaWithNumber{R"(^([0-9]+(?:\.[0-9]+){1,2})b([0-9]+)$)"};
    Regex shortBeta{R"(^([0-9]+(?:\.[0-9]+){1,2})b$)"};
    Regex semanticVersion{
        R"(^(0|[1-9][0-9]*)(?:\.(0|[1-9][0-9]*))?(?:\.(0|[1-9][0-9]*))?(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?$)"};
};

const SemanticPatterns& semanticPatterns() {
    static const SemanticPatterns patterns;
    return patterns;
}

// What a text holds, as far as the rewrite patterns care. Each pattern matches only a few kinds of
// character in a fixed arrangement, so a text that holds another kind, or ends in the wrong one,
// cannot match it and the step is skipped without running the pattern.
struct TextShape {
    bool upper = false;
    bool lower = false;
    bool lowerOtherThanB = false;
    bool dash = false;
    bool dotAfterDash = false;
    bool space = false;
    bool plus = false;
    char last = '\0';

    explicit TextShape(std::string_view text) noexcept {
        for (const char c : text) {
            if (c >= 'A' && c <= 'Z') {
                upper = true;
            } else if (c >= 'a' && c <= 'z') {
                lower = true;
                lowerOtherThanB = lowerOtherThanB || c != 'b';
            } else if (c == '-') {
                dash = true;
            } else if (c == '.') {
                dotAfterDash = dotAfterDash || dash;
            } else if (c == ' ') {
                space = true;
            } else if (c == '+') {
                plus = true;
            }
        }
        if (!text.empty()) {
            last = text.back();
        }
    }

    [[nodiscard]] bool endsInDigit() const noexcept { return isASCIIDigit(last); }
    [[nodiscard]] bool endsInUpper() const noexcept { return last >= 'A' && last <= 'Z'; }
    [[nodiscard]] bool endsInLower() const noexcept { return last >= 'a' && last <= 'z'; }
    [[nodiscard]] bool onlyDigitsDotsAndB() const noexcept {
        return lower && !lowerOtherThanB && !upper && !dash && !space && !plus;
    }
};

// Whether the text can be a semantic version at all. Every pattern starts with an ASCII digit,
// and the final pattern admits only [0-9A-Za-z.+-]; a rewrite can remove a space but keeps every
// other character (the only text a match can leave out is a final line break, which then stays
// and fails the final pattern). Texts outside this shape therefore never parse.
bool mayBeSemanticVersion(std::string_view text) noexcept {
    static constexpr auto admitted = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : std::string_view(
                 "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.-+ ")) {
            table[c] = true;
        }
        return table;
    }();
    if (text.empty() || !isASCIIDigit(text.front())) {
        return false;
    }
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return admitted[static_cast<unsigned char>(c)]; });
}

bool isIdentifierCharacter(char c) noexcept {
    return isASCIIDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// The final pattern, matched by hand: one to three numbers ("0" or without a leading zero)
// separated by dots, then optionally "-" and dot-separated identifiers of [0-9A-Za-z-], then
// optionally "+" and more such identifiers. Every choice is decided by the next character, so
// reading greedily without going back accepts exactly what the pattern accepts.
bool matchesSemanticVersionShape(std::string_view text) noexcept {
    std::size_t position = 0;
    const auto atCharacter = [&](char c) { return position < text.size() && text[position] == c; };
    const auto readNumber = [&] {
        if (atCharacter('0')) {
            ++position;
            return true;
        }
        if (position >= text.size() || text[position] < '1' || text[position] > '9') {
            return false;
        }
        while (position < text.size() && isASCIIDigit(text[position])) {
            ++position;
        }
        return true;
    };
    const auto readIdentifiers = [&] {
        for (;;) {
            const std::size_t start = position;
            while (position < text.size() && isIdentifierCharacter(text[position])) {
                ++position;
            }
            if (position == start) {
                return false;
            }
            if (!atCharacter('.')) {
                return true;
            }
            ++position;
        }
    };
    if (!readNumber()) {
        return false;
    }
    for (int extra = 0; extra < 2 && atCharacter('.'); ++extra) {
        ++position;
        if (!readNumber()) {
            return false;
        }
    }
    if (atCharacter('-')) {
        ++position;
        if (!readIdentifiers()) {
            return false;
        }
    }
    if (atCharacter('+')) {
        ++position;
        if (!readIdentifiers()) {
            return false;
        }
    }
    return position == text.size();
}

std::optional<SemanticAppVersion> parseSemanticVersion(std::string_view input, bool usePrechecks) {
    if (usePrechecks && !mayBeSemanticVersion(input)) {
        return std::nullopt;
    }
    const SemanticPatterns& patterns = semanticPatterns();
    std::string text(input);
    // Each step states which characters its pattern needs and which it cannot match with.
    const auto mayMatch = [&](auto condition) {
        return !usePrechecks || condition(TextShape(text));
    };

    if (mayMatch([](const TextShape& s) {
            return s.upper && s.dash && s.dotAfterDash && s.endsInUpper() && !s.lower && !s.space &&
                   !s.plus;
        })) {
        std::string rewritten = patterns.uppercaseNumberFirst.replacingMatches(text, "$1-$3.$2");
        if (rewritten != text) {
            text = text::lowercased(rewritten);
        }
    }
    if (mayMatch([](const TextShape& s) {
            return s.upper && (s.endsInDigit() || s.endsInUpper()) && !s.dotAfterDash && !s.lower &&
                   !s.plus;
        }) &&
        patterns.uppercaseWord.matches(text)) {
        text = text::lowercased(patterns.uppercaseWord.replacingMatches(text, "$1-$2$3"));
    }
    if (mayMatch([](const TextShape& s) {
            return s.dash && s.lower && s.endsInDigit() && !s.dotAfterDash && !s.upper &&
                   !s.space && !s.plus;
        })) {
        text = patterns.wordWithNumber.replacingMatches(text, "$1-$2.$3");
    }
    if (mayMatch([](const TextShape& s) {
            return s.lower && s.endsInDigit() && !s.upper && !s.dash && !s.space && !s.plus;
        })) {
        text = patterns.attachedWordWithNumber.replacingMatches(text, "$1-$2.$3");
    }
    if (mayMatch([](const TextShape& s) {
            return s.space && s.endsInLower() && !s.upper && !s.dash && !s.plus;
        })) {
        text = patterns.spacedWord.replacingMatches(text, "$1-$2");
    }
    if (mayMatch([](const TextShape& s) { return s.onlyDigitsDotsAndB() && s.endsInDigit(); })) {
        text = patterns.shortBetaWithNumber.replacingMatches(text, "$1-beta.$2");
    }
    if (mayMatch([](const TextShape& s) { return s.onlyDigitsDotsAndB() && s.last == 'b'; })) {
        text = patterns.shortBeta.replacingMatches(text, "$1-beta");
    }

    const bool matchesFinalShape = usePrechecks ? matchesSemanticVersionShape(text)
                                                : patterns.semanticVersion.matchesEntirely(text);
    if (!matchesFinalShape) {
        return std::nullopt;
    }

    const std::string_view whole(text);
    const std::size_t plus = whole.find('+');
    const std::string_view beforeBuild = whole.substr(0, plus);
    const std::size_t dash = beforeBuild.find('-');
    SemanticAppVersion version;
    version.core = splitDroppingEmpty(beforeBuild.substr(0, dash), '.');
    if (dash != std::string_view::npos) {
        version.prerelease = splitDroppingEmpty(beforeBuild.substr(dash + 1), '.');
    }
    if (plus != std::string_view::npos) {
        version.buildMetadata = splitDroppingEmpty(whole.substr(plus + 1), '.');
    }
    const std::size_t coreCount = version.core.size();
    while (version.core.size() < 3) {
        version.core.emplace_back("0");
    }
    for (const std::string& identifier : version.prerelease) {
        if (!hasNonASCIIDigit(identifier) && identifier.size() > 1 && identifier.front() == '0') {
            return std::nullopt;
        }
    }
    if (coreCount < 3 && !SemanticAppVersion::hasRecognizedLabels(version)) {
        return std::nullopt;
    }
    return version;
}

// ---- Full comparison ------------------------------------------------------------------------

// The core of a plain version ("2", "2.4", "2.4.1": one to three numbers, each "0" or without a
// leading zero, nothing else), padded with "0" as the semantic parse pads it.
std::optional<std::array<std::string_view, 3>> plainVersionCore(std::string_view text) noexcept {
    std::array<std::string_view, 3> core = {"0", "0", "0"};
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < text.size() && isASCIIDigit(text[end])) {
            ++end;
        }
        const std::string_view piece = text.substr(start, end - start);
        if (piece.empty() || (piece.size() > 1 && piece.front() == '0') || count == 3) {
            return std::nullopt;
        }
        core[count++] = piece;
        if (end == text.size()) {
            return core;
        }
        if (text[end] != '.') {
            return std::nullopt;
        }
        start = end + 1;
    }
}

// Two plain versions are semantic versions without labels, so their order is the order of their
// cores; reading them in place spares the cache look-ups of the commonest comparison.
std::optional<ComparisonResult> comparePlainVersions(std::string_view a,
                                                     std::string_view b) noexcept {
    const auto aCore = plainVersionCore(a);
    if (!aCore) {
        return std::nullopt;
    }
    const auto bCore = plainVersionCore(b);
    if (!bCore) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < 3; ++index) {
        if (const auto result = compareLengthThenCodeUnits((*aCore)[index], (*bCore)[index]);
            result != ComparisonResult::orderedSame) {
            return result;
        }
    }
    return ComparisonResult::orderedSame;
}

// "1.4.2 Commit 3f9c2ab" compares as "1.4.2". The result lives in `storage` when it changed.
std::string_view withoutCommitSuffix(std::string_view text, std::string& storage) {
    if (text.find(" Commit ") == std::string_view::npos) {
        return text;
    }
    static const Regex commitSuffix(R"(^([0-9]+(?:\.[0-9]+){1,3}) Commit [0-9a-fA-F]{7,40}$)");
    storage = commitSuffix.replacingMatches(text, "$1");
    return storage;
}

// Numeric components already derived, handed out one at a time like a text's reader does.
class ComponentListReader {
public:
    explicit ComponentListReader(const version_text::NumericComponents& components) noexcept
        : values_(components.values()) {}

    [[nodiscard]] std::optional<std::int64_t> next() noexcept {
        if (index_ == values_.size()) {
            return std::nullopt;
        }
        return values_[index_++];
    }

private:
    std::span<const std::int64_t> values_;
    std::size_t index_ = 0;
};

// The numeric-component rule over two sources of components; `a` and `b` are the texts they
// came from, ordered naturally when neither has a single component.
template <typename LeftReader, typename RightReader>
ComparisonResult compareComponents(LeftReader left, RightReader right, std::string_view a,
                                   std::string_view b) {
    bool anyComponent = false;
    for (;;) {
        const auto leftValue = left.next();
        const auto rightValue = right.next();
        if (!leftValue && !rightValue) {
            break;
        }
        anyComponent = true;
        if (const auto result = compareValues(leftValue.value_or(0), rightValue.value_or(0));
            result != ComparisonResult::orderedSame) {
            return result;
        }
    }
    if (anyComponent || a == b) {
        return ComparisonResult::orderedSame;
    }
    return resultFromSign(text::localizedStandardCompare(a, b));
}

// The build labels lowercased, without those that only repeat the version: "1.2.3 (1.2.3) (45)"
// says nothing more of its build than "1.2.3 (45)".
std::vector<std::string> reducedBuildLabels(const std::string& version,
                                            const std::vector<std::string>& buildLabels) {
    std::vector<std::string> labels;
    labels.reserve(buildLabels.size());
    for (const std::string& label : buildLabels) {
        std::string lowered = text::lowercased(label);
        if (version_text::normalizedDottedVersion(lowered) == version) {
            continue;
        }
        labels.push_back(std::move(lowered));
    }
    return labels;
}

std::optional<ComparisonResult> compareBuildParts(const detail::BuildPartsReading& a,
                                                  const detail::BuildPartsReading& b) {
    if (!a.labels && !b.labels) {
        return std::nullopt;
    }
    if (!a.version || !b.version) {
        return std::nullopt;
    }
    if (const auto result = AppVersionComparator::compareNumericComponents(*a.version, *b.version);
        result != ComparisonResult::orderedSame) {
        return result;
    }
    if (!a.labels || !b.labels) {
        // "1.2.3 (45)" ranks with "1.2.3", but "1.2 (45)" is left undecided against "1.2.0".
        if (*a.version == *b.version) {
            return ComparisonResult::orderedSame;
        }
        return std::nullopt;
    }
    const auto aLabels = reducedBuildLabels(*a.version, *a.labels);
    const auto bLabels = reducedBuildLabels(*b.version, *b.labels);
    if (aLabels == bLabels) {
        return ComparisonResult::orderedSame;
    }
    if (aLabels.size() == 1 && bLabels.size() == 1) {
        return AppVersionComparator::compareNumericComponents(aLabels.front(), bLabels.front());
    }
    return std::nullopt;
}

ComparisonResult compareBasicReadings(const detail::BasicVersionReading& a,
                                      const detail::BasicVersionReading& b) {
    if (const auto result = compareBuildParts(a.buildParts, b.buildParts)) {
        return *result;
    }
    return compareComponents(ComponentListReader(a.components), ComponentListReader(b.components),
                             a.text, b.text);
}

// The text of the release a semantic version belongs to, as written: the numbers and dots
// before its labels ("2.1" of "2.1b4", "1.0.0" of "1.0.0+build.7"). Every spelling the semantic
// parse accepts starts with them and follows them with a label, a space or nothing.
std::string_view releaseText(std::string_view semanticVersionText) noexcept {
    const std::size_t end = semanticVersionText.find_first_not_of("0123456789.");
    return semanticVersionText.substr(0, end);
}

// The semantic rule and what follows it, once each side is known to be (non-null) or not to be
// a semantic version with recognized labels. `basic(aAsRelease, bAsRelease)` applies the basic
// rules to the two texts, reading a side as its release text when asked.
//
// Only one side being such a version is the mixed case. Reading that side's whole text with the
// basic rules would count its pre-release numbers as further components ("3.0.0-rc.1" as 3, 0,
// 0, 1, above "3.0 Final"), while against another semantic version it ranks below its release:
// a release candidate would be offered over the release it precedes, and the order would run in
// a circle. So it meets the other side as its release does, and a pre-release loses the tie.
template <typename Basic>
ComparisonResult compareReadings(const SemanticAppVersion* a, const SemanticAppVersion* b,
                                 Basic basic) {
    if (a != nullptr && b != nullptr) {
        return SemanticAppVersion::compare(*a, *b);
    }
    if (a == nullptr && b == nullptr) {
        return basic(false, false);
    }
    const ComparisonResult result = basic(a != nullptr, b != nullptr);
    const SemanticAppVersion& read = a != nullptr ? *a : *b;
    if (result != ComparisonResult::orderedSame || read.prerelease.empty()) {
        return result;
    }
    return a != nullptr ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
}

// The semantic version a text stands for in the full comparison: null unless it parses and its
// labels are recognized. Texts that cannot parse are not looked up at all.
std::shared_ptr<const SemanticAppVersion>
recognizedSemanticVersion(std::string_view text, SemanticAppVersionParseCache& cache) {
    if (!mayBeSemanticVersion(text)) {
        return nullptr;
    }
    auto version = cache.sharedParsedVersion(text);
    if (version && !SemanticAppVersion::hasRecognizedLabels(*version)) {
        return nullptr;
    }
    return version;
}

} // namespace

// ---- SemanticAppVersion ---------------------------------------------------------------------

std::optional<SemanticAppVersion> SemanticAppVersion::parse(std::string_view text) {
    return parseSemanticVersion(text, true);
}

bool SemanticAppVersion::hasRecognizedLabels(const SemanticAppVersion& version) {
    if (!version.prerelease.empty()) {
        const std::string_view first = version.prerelease.front();
        const auto isWordWithOptionalNumber = [first](std::string_view word) {
            if (!first.starts_with(word)) {
                return false;
            }
            const std::string_view rest = first.substr(word.size());
            for (std::size_t index = 0; index < rest.size();) {
                if (!version_text::isNumberCharacter(version_text::decodeNext(rest, index))) {
                    return false;
                }
            }
            return true;
        };
        if (std::none_of(recognizedPrereleaseWords.begin(), recognizedPrereleaseWords.end(),
                         isWordWithOptionalNumber)) {
            return false;
        }
    }
    return version.buildMetadata.empty() || hasNonASCIIDigit(version.buildMetadata.front());
}

ComparisonResult SemanticAppVersion::compare(const SemanticAppVersion& a,
                                             const SemanticAppVersion& b) {
    // Parsed versions always have three core identifiers; a shorter hand-made one counts its
    // missing identifiers as "0".
    const std::size_t coreLength = std::max(a.core.size(), b.core.size());
    for (std::size_t index = 0; index < coreLength; ++index) {
        const std::string_view left =
            index < a.core.size() ? std::string_view(a.core[index]) : std::string_view("0");
        const std::string_view right =
            index < b.core.size() ? std::string_view(b.core[index]) : std::string_view("0");
        if (const auto result = compareLengthThenCodeUnits(left, right);
            result != ComparisonResult::orderedSame) {
            return result;
        }
    }
    if (a.prerelease.empty() || b.prerelease.empty()) {
        // A release ranks above its pre-releases.
        return compareValues(a.prerelease.empty(), b.prerelease.empty());
    }
    const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t index = 0; index < shared; ++index) {
        const std::string& left = a.prerelease[index];
        const std::string& right = b.prerelease[index];
        const bool leftNumeric = !hasNonASCIIDigit(left);
        const bool rightNumeric = !hasNonASCIIDigit(right);
        ComparisonResult result = ComparisonResult::orderedSame;
        if (leftNumeric != rightNumeric) {
            result = leftNumeric ? ComparisonResult::orderedAscending
                                 : ComparisonResult::orderedDescending;
        } else if (leftNumeric) {
            result = compareLengthThenCodeUnits(left, right);
        } else {
            result = resultFromSign(left.compare(right));
        }
        if (result != ComparisonResult::orderedSame) {
            return result;
        }
    }
    return compareValues(a.prerelease.size(), b.prerelease.size());
}

std::optional<SemanticAppVersion>
detail::parseSemanticVersionRunningEveryStep(std::string_view text) {
    return parseSemanticVersion(text, false);
}

// ---- SemanticAppVersionParseCache -----------------------------------------------------------

SemanticAppVersionParseCache::SemanticAppVersionParseCache() {
    entries_.reserve(maximumEntries);
}

SemanticAppVersionParseCache& SemanticAppVersionParseCache::shared() {
    // Never destroyed, so threads still comparing while the process exits find it intact.
    static auto* const cache = new SemanticAppVersionParseCache();
    return *cache;
}

std::optional<SemanticAppVersion>
SemanticAppVersionParseCache::parsedVersion(std::string_view text) {
    if (text.size() > maximumCachedTextBytes) {
        return SemanticAppVersion::parse(text);
    }
    if (const auto version = sharedParsedVersion(text)) {
        return *version;
    }
    return std::nullopt;
}

std::shared_ptr<const SemanticAppVersion>
SemanticAppVersionParseCache::sharedParsedVersion(std::string_view text) {
    const auto parse = [text]() -> std::shared_ptr<const SemanticAppVersion> {
        if (auto version = SemanticAppVersion::parse(text)) {
            return std::make_shared<const SemanticAppVersion>(std::move(*version));
        }
        return nullptr;
    };
    if (text.size() > maximumCachedTextBytes) {
        return parse();
    }
    {
        const std::lock_guard guard(lock_);
        if (const auto found = entries_.find(text); found != entries_.end()) {
            return found->second.version;
        }
    }
    auto version = parse();
    const std::lock_guard guard(lock_);
    storeLocked(text, version);
    return version;
}

void SemanticAppVersionParseCache::store(std::string_view text,
                                         std::optional<SemanticAppVersion> version) {
    std::shared_ptr<const SemanticAppVersion> shared;
    if (version) {
        shared = std::make_shared<const SemanticAppVersion>(std::move(*version));
    }
    const std::lock_guard guard(lock_);
    storeLocked(text, std::move(shared));
}

void SemanticAppVersionParseCache::storeLocked(std::string_view text,
                                               std::shared_ptr<const SemanticAppVersion> version) {
    // Only short texts are kept, so the cache's memory stays bounded whoever stores.
    if (text.size() > maximumCachedTextBytes || entries_.find(text) != entries_.end()) {
        return;
    }
    if (entries_.size() >= maximumEntries && !insertionOrder_.empty()) {
        entries_.erase(entries_.find(insertionOrder_.front()));
        insertionOrder_.pop_front();
    }
    const auto inserted = entries_.emplace(std::string(text), Entry{std::move(version)}).first;
    insertionOrder_.emplace_back(inserted->first);
}

std::size_t SemanticAppVersionParseCache::count() const {
    const std::lock_guard guard(lock_);
    return entries_.size();
}

bool SemanticAppVersionParseCache::contains(std::string_view text) const {
    const std::lock_guard guard(lock_);
    return entries_.find(text) != entries_.end();
}

// ---- AppVersionComparator -------------------------------------------------------------------

ComparisonResult AppVersionComparator::compare(std::string_view a, std::string_view b) {
    return compare(a, b, SemanticAppVersionParseCache::shared());
}

ComparisonResult AppVersionComparator::compare(std::string_view a, std::string_view b,
                                               SemanticAppVersionParseCache& cache) {
    std::string aStorage;
    std::string bStorage;
    a = withoutCommitSuffix(a, aStorage);
    b = withoutCommitSuffix(b, bStorage);

    if (const auto aMonth = version_text::monthStampValue(a)) {
        if (const auto bMonth = version_text::monthStampValue(b)) {
            return compareValues(*aMonth, *bMonth);
        }
    }

    if (const auto plain = comparePlainVersions(a, b)) {
        return *plain;
    }
    const auto aVersion = recognizedSemanticVersion(a, cache);
    const auto bVersion = recognizedSemanticVersion(b, cache);
    return compareReadings(aVersion.get(), bVersion.get(), [&](bool aAsRelease, bool bAsRelease) {
        return basicCompare(aAsRelease ? releaseText(a) : a, bAsRelease ? releaseText(b) : b);
    });
}

ComparisonResult AppVersionComparator::basicCompare(std::string_view a, std::string_view b) {
    if (const auto result = compareVersionAndBuildParts(a, b)) {
        return *result;
    }
    return compareNumericComponents(a, b);
}

bool AppVersionComparator::isNewer(std::string_view candidate, std::string_view installed) {
    return !candidate.empty() && !installed.empty() &&
           compare(candidate, installed) == ComparisonResult::orderedDescending;
}

bool AppVersionComparator::isNewerOffer(std::string_view offeredVersion,
                                        std::string_view installedVersion,
                                        std::string_view installedBuild) {
    const std::string_view trimmedVersion = version_text::trimmedView(installedVersion);
    const std::string_view installed =
        trimmedVersion.empty() ? version_text::trimmedView(installedBuild) : trimmedVersion;
    if (!isNewer(offeredVersion, installed)) {
        return false;
    }
    if (trimmedVersion.empty()) {
        return true;
    }
    if (isBuildNumberOffer(offeredVersion, installed, installedBuild)) {
        return compare(offeredVersion, installedBuild) == ComparisonResult::orderedDescending;
    }
    return true;
}

bool AppVersionComparator::isBuildNumberOffer(std::string_view offer, std::string_view version,
                                              std::string_view build) {
    if (offer.empty() || version.empty() || build.empty()) {
        return false;
    }
    if (compare(offer, build) == ComparisonResult::orderedSame) {
        return true;
    }
    const version_text::NumericComponents offerParts(offer);
    const version_text::NumericComponents versionParts(version);
    const version_text::NumericComponents buildParts(build);
    const auto o = offerParts.values();
    const auto v = versionParts.values();
    const auto b = buildParts.values();

    // The offer is the version and the build written one after the other: "5.2" + "5200".
    if (o.size() == v.size() + b.size() && std::equal(v.begin(), v.end(), o.begin()) &&
        std::equal(b.begin(), b.end(), o.begin() + static_cast<std::ptrdiff_t>(v.size()))) {
        return true;
    }
    // The offer shares the leading components the build shares with the version ("2.3.4570"
    // against version "2.3.1" and build "2.3.4567").
    const std::ptrdiff_t shared =
        std::min({static_cast<std::ptrdiff_t>(v.size()) - 1, static_cast<std::ptrdiff_t>(o.size()),
                  static_cast<std::ptrdiff_t>(b.size())});
    return shared >= 2 && std::equal(o.begin(), o.begin() + shared, v.begin()) &&
           std::equal(b.begin(), b.begin() + shared, v.begin());
}

ComparisonResult AppVersionComparator::compareNumericComponents(std::string_view a,
                                                                std::string_view b) {
    return compareComponents(version_text::NumericComponentReader(a),
                             version_text::NumericComponentReader(b), a, b);
}

std::optional<ComparisonResult>
AppVersionComparator::compareVersionAndBuildParts(std::string_view a, std::string_view b) {
    auto aParts = version_text::versionWithBuildLabels(a);
    auto bParts = version_text::versionWithBuildLabels(b);
    // Most texts have no build labels; then nothing else needs reading.
    if (!aParts && !bParts) {
        return std::nullopt;
    }
    return compareBuildParts(detail::BuildPartsReading(a, std::move(aParts)),
                             detail::BuildPartsReading(b, std::move(bParts)));
}

bool AppVersionComparator::listContainsVersion(const std::vector<std::string>& versions,
                                               std::string_view version) {
    return std::any_of(versions.begin(), versions.end(), [version](const std::string& element) {
        return basicCompare(version, element) == ComparisonResult::orderedSame;
    });
}

bool AppVersionComparator::listHasNewerVersion(const std::vector<std::string>& versions,
                                               std::string_view version) {
    return std::any_of(versions.begin(), versions.end(), [version](const std::string& element) {
        return basicCompare(version, element) == ComparisonResult::orderedAscending;
    });
}

// ---- Derived facts for sorting ----------------------------------------------------------------

detail::BuildPartsReading::BuildPartsReading(std::string_view text)
    : BuildPartsReading(text, version_text::versionWithBuildLabels(text)) {}

detail::BuildPartsReading::BuildPartsReading(
    std::string_view text, std::optional<version_text::VersionWithBuildLabels> parts) {
    if (!parts) {
        version = version_text::normalizedDottedVersion(text);
        return;
    }
    version = std::move(parts->version);
    labels = std::move(parts->buildLabels);
}

detail::BasicVersionReading::BasicVersionReading(std::string_view text)
    : text(text)
    , components(text)
    , buildParts(text) {}

namespace {

std::optional<SemanticAppVersion> recognizedSemanticVersion(std::string_view text) {
    if (!mayBeSemanticVersion(text)) {
        return std::nullopt;
    }
    auto version = SemanticAppVersion::parse(text);
    if (version && !SemanticAppVersion::hasRecognizedLabels(*version)) {
        return std::nullopt;
    }
    return version;
}

std::array<std::int64_t, 3> leadOf(const version_text::NumericComponents& components) {
    std::array<std::int64_t, 3> lead{};
    const auto values = components.values();
    std::copy_n(values.begin(), std::min(values.size(), lead.size()), lead.begin());
    return lead;
}

// Whether the lead numbers of a key decide wherever they differ. The basic rules compare numbers
// first: the whole text's, or, where build labels are involved, the version's before the labels
// ("1.2.3" of "1.2.3 (45)"), so a labelled text's lead decides when those agree in it. A semantic
// version's core is the numbers of its release text as long as none is too long for the numeric
// reading to keep.
bool leadDecides(const std::optional<SemanticAppVersion>& semantic,
                 const detail::BasicVersionReading& basic,
                 const std::array<std::int64_t, 3>& lead) {
    constexpr std::size_t digitsThatAlwaysFit = 18;
    if (semantic) {
        return std::all_of(
            semantic->core.begin(), semantic->core.end(),
            [](const std::string& core) { return core.size() <= digitsThatAlwaysFit; });
    }
    return !basic.buildParts.labels ||
           leadOf(version_text::NumericComponents(*basic.buildParts.version)) == lead;
}

} // namespace

AppVersionSortKey::AppVersionSortKey(std::string_view text) {
    std::string storage;
    text = withoutCommitSuffix(text, storage);
    monthStamp_ = version_text::monthStampValue(text);
    semantic_ = recognizedSemanticVersion(text);
    basic_ = detail::BasicVersionReading(semantic_ ? releaseText(text) : text);
    lead_ = leadOf(basic_.components);
    leadDecides_ = leadDecides(semantic_, basic_, lead_);
}

ComparisonResult AppVersionSortKey::compare(const AppVersionSortKey& a,
                                            const AppVersionSortKey& b) {
    const bool bothMonthStamps = a.monthStamp_ && b.monthStamp_;
    if (a.leadDecides_ && b.leadDecides_ && !bothMonthStamps) {
        for (std::size_t index = 0; index < a.lead_.size(); ++index) {
            if (a.lead_[index] != b.lead_[index]) {
                return compareValues(a.lead_[index], b.lead_[index]);
            }
        }
    }
    if (bothMonthStamps) {
        return compareValues(*a.monthStamp_, *b.monthStamp_);
    }
    // The basic readings are already those of the release texts where the rules ask for them.
    return compareReadings(a.semantic_ ? &*a.semantic_ : nullptr,
                           b.semantic_ ? &*b.semantic_ : nullptr,
                           [&](bool, bool) { return compareBasicReadings(a.basic_, b.basic_); });
}

std::string currentMacOSVersionString(const HostFacts& host) {
    return host.operatingSystemVersion().text();
}

std::string currentMacOSVersionString() {
    return currentMacOSVersionString(LinuxHostFacts());
}

} // namespace veltrane

std::size_t std::hash<veltrane::SemanticAppVersion>::operator()(
    const veltrane::SemanticAppVersion& version) const noexcept {
    std::size_t seed = 0;
    const auto combine = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    for (const auto* list : {&version.core, &version.prerelease, &version.buildMetadata}) {
        combine(list->size());
        for (const std::string& identifier : *list) {
            combine(std::hash<std::string>{}(identifier));
        }
    }
    return seed;
}
