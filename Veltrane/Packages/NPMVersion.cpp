#include "Veltrane/Packages/NPMVersion.h"

#include <algorithm>
#include <limits>
#include <span>

#include "Veltrane/Packages/ComposerVersion.h"
#include "Veltrane/Support/Hashing.h"

namespace veltrane {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isIdentifierCharacter(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool isNumericIdentifier(std::string_view identifier) {
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), isDigit);
}

// A core number at `position`: "0" or a digit run without a leading zero, fitting a signed 64-bit
// integer. Moves `position` past it.
std::optional<std::int64_t> scanCoreNumber(std::string_view text, std::size_t& position) {
    const std::size_t start = position;
    std::int64_t value = 0;
    while (position < text.size() && isDigit(text[position])) {
        const int digit = text[position] - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
        ++position;
    }
    const std::size_t length = position - start;
    if (length == 0 || (length > 1 && text[start] == '0')) {
        return std::nullopt;
    }
    return value;
}

// Dot-separated non-empty identifiers from `position` up to the first character that cannot
// belong to them. Moves `position` to that character; false for an empty identifier or, when
// `checkLeadingZeros`, an all-digit identifier with a leading zero.
bool scanIdentifiers(std::string_view text, std::size_t& position, bool checkLeadingZeros) {
    while (true) {
        const std::size_t start = position;
        while (position < text.size() && isIdentifierCharacter(text[position])) {
            ++position;
        }
        const std::string_view identifier = text.substr(start, position - start);
        if (identifier.empty()) {
            return false;
        }
        if (checkLeadingZeros && identifier.size() > 1 && identifier[0] == '0' &&
            isNumericIdentifier(identifier)) {
            return false;
        }
        if (position == text.size() || text[position] != '.') {
            return true;
        }
        ++position;
    }
}

// Precedence of two pre-release identifiers that differ.
std::strong_ordering compareIdentifiers(std::string_view a, std::string_view b) {
    const bool aNumeric = isNumericIdentifier(a);
    const bool bNumeric = isNumericIdentifier(b);
    if (aNumeric && bNumeric) {
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return a.compare(b) <=> 0;
    }
    if (aNumeric != bNumeric) {
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Byte order of UTF-8 is code-point order.
    return a.compare(b) <=> 0;
}

std::strong_ordering compareCores(std::span<const std::int64_t> a,
                                  std::span<const std::int64_t> b) {
    if (isNewerComposerVersion(b, a)) {
        return std::strong_ordering::less;
    }
    if (isNewerComposerVersion(a, b)) {
        return std::strong_ordering::greater;
    }
    return std::strong_ordering::equal;
}

// The next identifier of a dot-joined list, advancing `rest` past it and its dot.
std::string_view nextIdentifier(std::string_view& rest) {
    const std::size_t dot = rest.find('.');
    const std::string_view identifier = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return identifier;
}

} // namespace

std::optional<NPMVersionText> NPMVersionText::parse(std::string_view text) {
    if (text.size() > npmVersionMaximumLength) {
        return std::nullopt;
    }
    NPMVersionText result;
    std::size_t position = 0;
    for (std::size_t index = 0; index < result.core_.size(); ++index) {
        if (index > 0) {
            if (position == text.size() || text[position] != '.') {
                return std::nullopt;
            }
            ++position;
        }
        const auto number = scanCoreNumber(text, position);
        if (!number) {
            return std::nullopt;
        }
        result.core_[index] = *number;
    }
    if (position < text.size() && text[position] == '-') {
        const std::size_t start = ++position;
        if (!scanIdentifiers(text, position, true)) {
            return std::nullopt;
        }
        result.prerelease_ = text.substr(start, position - start);
    }
    if (position < text.size() && text[position] == '+') {
        const std::size_t start = ++position;
        if (!scanIdentifiers(text, position, false)) {
            return std::nullopt;
        }
        result.build_ = text.substr(start, position - start);
    }
    if (position != text.size()) {
        return std::nullopt;
    }
    return result;
}

NPMVersion NPMVersionText::version() const {
    NPMVersion version;
    version.core.assign(core_.begin(), core_.end());
    if (!prerelease_.empty()) {
        version.prerelease.reserve(
            static_cast<std::size_t>(std::count(prerelease_.begin(), prerelease_.end(), '.')) + 1);
        std::string_view rest = prerelease_;
        while (!rest.empty()) {
            version.prerelease.emplace_back(nextIdentifier(rest));
        }
    }
    return version;
}

std::strong_ordering operator<=>(const NPMVersionText& a, const NPMVersionText& b) {
    if (const auto order = compareCores(a.core_, b.core_); order != 0) {
        return order;
    }
    if (a.prerelease_.empty() || b.prerelease_.empty()) {
        if (a.prerelease_.empty() == b.prerelease_.empty()) {
            return std::strong_ordering::equal;
        }
        return a.prerelease_.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    std::string_view restA = a.prerelease_;
    std::string_view restB = b.prerelease_;
    while (!restA.empty() && !restB.empty()) {
        const std::string_view identifierA = nextIdentifier(restA);
        const std::string_view identifierB = nextIdentifier(restB);
        if (identifierA != identifierB) {
            return compareIdentifiers(identifierA, identifierB);
        }
    }
    return !restA.empty()
               ? std::strong_ordering::greater
               : (!restB.empty() ? std::strong_ordering::less : std::strong_ordering::equal);
}

std::optional<NPMVersion> NPMVersion::parse(std::string_view text) {
    const auto scanned = NPMVersionText::parse(text);
    if (!scanned) {
        return std::nullopt;
    }
    return scanned->version();
}

std::strong_ordering operator<=>(const NPMVersion& a, const NPMVersion& b) {
    if (const auto order = compareCores(a.core, b.core); order != 0) {
        return order;
    }
    if (a.prerelease.empty() || b.prerelease.empty()) {
        if (a.prerelease.empty() == b.prerelease.empty()) {
            return std::strong_ordering::equal;
        }
        // A pre-release precedes its release.
        return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t index = 0; index < shared; ++index) {
        if (a.prerelease[index] != b.prerelease[index]) {
            return compareIdentifiers(a.prerelease[index], b.prerelease[index]);
        }
    }
    return a.prerelease.size() <=> b.prerelease.size();
}

bool containsCharactersOutsideNPMRangeSet(std::string_view text) {
    static constexpr std::string_view rangeCharacters = "0123456789vVxX.*+<>=^~|- ";
    // Every byte of a multi-byte UTF-8 sequence lies outside the set, as its scalar does.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return rangeCharacters.find(c) == std::string_view::npos; });
}

} // namespace veltrane

std::size_t std::hash<veltrane::NPMVersion>::operator()(const veltrane::NPMVersion& version) const {
    return veltrane::hashFields(version.core, version.prerelease);
}
