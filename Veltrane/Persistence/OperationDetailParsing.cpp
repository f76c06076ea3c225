#include "Veltrane/Persistence/OperationDetailParsing.h"

#include <algorithm>
#include <cstddef>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view fromMarker = " from ";
constexpr std::string_view toMarker = " to ";
constexpr std::string_view arrowMarker = " -> ";
constexpr std::string_view unknownVersionWord = "Unknown";
constexpr std::string_view installerHandoffDetail = "Opened package in Installer";
constexpr std::string_view alreadyCurrentMarker = " is already at ";

// One code point of UTF-8 text and the bytes it takes; ill-formed bytes read as U+FFFD, one byte.
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 1;
};

CodePoint decodeAt(std::string_view text, std::size_t offset) {
    const std::size_t length = text::validUTF8SequenceLength(text, offset);
    if (length == 0) {
        return {U'\uFFFD', 1};
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    char32_t value = 0;
    switch (length) {
    case 1:
        value = byte(0);
        break;
    case 2:
        value = (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        break;
    case 3:
        value =
            (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        break;
    default:
        value = (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        break;
    }
    return {value, length};
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringASCIICaseAt(std::string_view text, std::size_t offset, std::string_view needle) {
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (asciiLower(text[offset + i]) != asciiLower(needle[i])) {
            return false;
        }
    }
    return true;
}

// The markers searched for ignoring case are plain ASCII words, so comparing ASCII letters
// without case and every other byte exactly finds the same places as a full case-insensitive
// search would.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) {
        return std::string_view::npos;
    }
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (equalsIgnoringASCIICaseAt(text, i, needle)) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::size_t findLastIgnoringCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) {
        return std::string_view::npos;
    }
    for (std::size_t i = text.size() - needle.size() + 1; i-- > 0;) {
        if (equalsIgnoringASCIICaseAt(text, i, needle)) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::optional<VersionTransition> fromToTransition(std::string_view line) {
    const std::size_t from = findLastIgnoringCase(line, fromMarker);
    if (from == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(from + fromMarker.size());
    const std::size_t to = findIgnoringCase(rest, toMarker);
    if (to == std::string_view::npos) {
        return std::nullopt;
    }
    auto oldVersion = normalizedVersionText(rest.substr(0, to));
    auto newVersion = normalizedVersionText(rest.substr(to + toMarker.size()));
    if (!oldVersion || !newVersion) {
        return std::nullopt;
    }
    return VersionTransition{std::move(*oldVersion), std::move(*newVersion)};
}

std::optional<VersionTransition> arrowTransition(std::string_view line) {
    const std::size_t arrow = line.find(arrowMarker);
    if (arrow == std::string_view::npos) {
        return std::nullopt;
    }
    const auto before = detailTokens(line.substr(0, arrow), U":");
    if (before.empty()) {
        return std::nullopt;
    }
    auto oldVersion = normalizedVersionText(before.back());
    if (!oldVersion) {
        return std::nullopt;
    }
    const auto after = detailTokens(line.substr(arrow + arrowMarker.size()), U",)");
    if (after.empty()) {
        return std::nullopt;
    }
    auto newVersion = normalizedVersionText(after.front());
    if (!newVersion || !containsNumericCharacter(*oldVersion) ||
        !containsNumericCharacter(*newVersion)) {
        return std::nullopt;
    }
    return VersionTransition{std::move(*oldVersion), std::move(*newVersion)};
}

} // namespace

std::vector<std::string> detailTokens(std::string_view text, std::u32string_view extraSeparators) {
    std::vector<std::string> tokens;
    std::string current;
    for (std::size_t offset = 0; offset < text.size();) {
        const CodePoint point = decodeAt(text, offset);
        if (text::isWhitespaceOrNewline(point.value) ||
            extraSeparators.find(point.value) != std::u32string_view::npos) {
            if (!current.empty()) {
                tokens.push_back(std::move(current));
                current.clear();
            }
        } else {
            current.append(text.substr(offset, point.length));
        }
        offset += point.length;
    }
    if (!current.empty()) {
        tokens.push_back(std::move(current));
    }
    return tokens;
}

bool containsNumericCharacter(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const CodePoint point = decodeAt(text, offset);
        if (text::isNumberCharacter(point.value)) {
            return true;
        }
        offset += point.length;
    }
    return false;
}

std::vector<std::string> detailLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const CodePoint point = decodeAt(text, offset);
        if (isLineBreak(point.value)) {
            lines.emplace_back(text.substr(start, offset - start));
            start = offset + point.length;
        }
        offset += point.length;
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> reversedDetailLines(const std::optional<std::string>& detail) {
    if (!detail) {
        return {};
    }
    std::vector<std::string> lines;
    for (const auto& line : detailLines(*detail)) {
        std::string trimmed = text::trimmed(line);
        if (!trimmed.empty()) {
            lines.push_back(std::move(trimmed));
        }
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

std::optional<std::string> normalizedVersionText(std::string_view text) {
    std::string value = text::trimmed(text);
    if (value.empty() || text::equalsIgnoringCase(value, unknownVersionWord)) {
        return std::nullopt;
    }
    while (!value.empty() && (value.back() == '.' || value.back() == ',' || value.back() == ';')) {
        value.pop_back();
    }
    value = text::trimmed(value);
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<VersionTransition> parseVersionTransition(const std::optional<std::string>& detail) {
    const auto lines = reversedDetailLines(detail);
    for (const auto& line : lines) {
        if (auto transition = fromToTransition(line)) {
            return transition;
        }
    }
    for (const auto& line : lines) {
        if (auto transition = arrowTransition(line)) {
            return transition;
        }
    }
    return std::nullopt;
}

std::optional<std::string> parseDestinationVersion(const std::optional<std::string>& detail) {
    for (const auto& line : reversedDetailLines(detail)) {
        const std::size_t to = findLastIgnoringCase(line, toMarker);
        if (to == std::string_view::npos) {
            continue;
        }
        if (auto version =
                normalizedVersionText(std::string_view(line).substr(to + toMarker.size()))) {
            return version;
        }
    }
    return std::nullopt;
}

std::optional<ApplicationUpdateStatisticsCompletionKind>
inferredCompletionKind(const std::optional<std::string>& detail) {
    const std::string trimmed = text::trimmed(detail.value_or(""));
    if (text::equalsIgnoringCase(trimmed, installerHandoffDetail)) {
        return ApplicationUpdateStatisticsCompletionKind::installerHandoff;
    }
    if (text::lowercased(trimmed).find(alreadyCurrentMarker) != std::string::npos) {
        return ApplicationUpdateStatisticsCompletionKind::noVerifiedChange;
    }
    return std::nullopt;
}

std::optional<VersionTransition>
homebrewNoVerifiedChangeTransition(const ApplicationOperationRecordSnapshot* record,
                                   const ApplicationUpdateStatisticsRecordSnapshot& statistics) {
    if (statistics.operation != "Install" || statistics.status != "Succeeded" ||
        statistics.completionKind != "noVerifiedChange" ||
        (statistics.updateChannel != "Homebrew Formula" &&
         statistics.updateChannel != "Homebrew Cask")) {
        return std::nullopt;
    }
    if (record == nullptr || record->id != statistics.id ||
        record->applicationID != statistics.applicationID || record->operation != "Install" ||
        record->status != "Succeeded") {
        return std::nullopt;
    }
    const std::string detail = text::trimmed(record->detail.value_or(""));
    const std::string lowered = text::lowercased(detail);
    if (!lowered.starts_with("updated homebrew formula:") &&
        !lowered.starts_with("updated homebrew cask:")) {
        return std::nullopt;
    }
    return parseVersionTransition(detail);
}

} // namespace veltrane
