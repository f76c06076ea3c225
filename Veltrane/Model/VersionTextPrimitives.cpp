#include "Veltrane/Model/VersionTextPrimitives.h"

#include <chrono>
#include <cstdint>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using version_text::decodeNext;
using version_text::isNumberCharacter;
using version_text::trimmedView;

constexpr std::int64_t yearOfThisCenturyMinimum = 2000;
constexpr std::int64_t yearOfThisCenturyMaximum = 2099;
constexpr std::size_t yearRunLength = 4;
constexpr std::size_t compactDateRunLength = 8;
constexpr std::string_view dateRunPrefix = "20";
constexpr std::int64_t lastMonth = 12;
constexpr std::int64_t lastDayOfMonth = 31;
// A first component this large is a product line in front of the version ("131.1.73.104").
constexpr std::int64_t leadingProductComponentMinimum = 100;
// A first run below this reads as a marketing version rather than a build number.
constexpr std::int64_t marketingVersionRunLimit = 1000;

bool isASCII(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isValidUTF8(std::string_view text) {
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t start = index;
        if (decodeNext(text, index) == 0xFFFD && index - start == 1) {
            return false;
        }
    }
    return true;
}

// Exact comparison that counts canonically equivalent texts (composed and decomposed accents) as
// equal. Texts with invalid UTF-8 compare by their bytes.
bool sameText(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    if ((isASCII(a) && isASCII(b)) || !isValidUTF8(a) || !isValidUTF8(b)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        return false;
    }
    const auto nfc = [&](std::string_view text) {
        return normalizer->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                         text.data(), static_cast<int32_t>(text.size()))),
                                     status);
    };
    const icu::UnicodeString left = nfc(a);
    const icu::UnicodeString right = nfc(b);
    return U_SUCCESS(status) && left == right;
}

// An integer as the rules read one: an optional "+" or "-", then ASCII digits only.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulating negatively reaches the minimum, whose magnitude has no positive counterpart.
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        if (value < (minimum + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == minimum) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t index = 0; index < text.size(); ++count) {
        static_cast<void>(decodeNext(text, index));
    }
    return count;
}

bool allNumberCharacters(std::string_view text) {
    for (std::size_t index = 0; index < text.size();) {
        if (!isNumberCharacter(decodeNext(text, index))) {
            return false;
        }
    }
    return true;
}

bool containsNumberCharacter(std::string_view text) {
    for (std::size_t index = 0; index < text.size();) {
        if (isNumberCharacter(decodeNext(text, index))) {
            return true;
        }
    }
    return false;
}

// Reads the runs of a text one at a time, as views into it.
class RunReader {
public:
    explicit RunReader(std::string_view text)
        : text_(text) {}

    [[nodiscard]] std::optional<std::string_view> next() {
        while (index_ < text_.size()) {
            const std::size_t runStart = index_;
            if (!isNumberCharacter(decodeNext(text_, index_))) {
                continue;
            }
            std::size_t runEnd = index_;
            while (index_ < text_.size()) {
                // The character that ends the run is no number, so it cannot start the next one.
                if (!isNumberCharacter(decodeNext(text_, index_))) {
                    break;
                }
                runEnd = index_;
            }
            return text_.substr(runStart, runEnd - runStart);
        }
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t index_ = 0;
};

std::size_t runCount(std::string_view text) {
    std::size_t count = 0;
    for (RunReader reader(text); reader.next(); ++count) {
    }
    return count;
}

std::string_view withoutLeadingZeros(std::string_view run) {
    const std::size_t firstNonZero = run.find_first_not_of('0');
    return firstNonZero == std::string_view::npos ? std::string_view("0")
                                                  : run.substr(firstNonZero);
}

std::vector<std::string> runTexts(std::string_view text, bool normalized) {
    std::vector<std::string> runs;
    runs.reserve(runCount(text));
    RunReader reader(text);
    while (const auto run = reader.next()) {
        runs.emplace_back(normalized ? withoutLeadingZeros(*run) : *run);
    }
    return runs;
}

// "^\d+(?:\.\d+){2,}$" over decimal digits of any script, read over the whole text.
bool isDottedDigitGroups(std::string_view text, std::size_t minimumGroups) {
    std::size_t groups = 1;
    std::size_t groupLength = 0;
    for (std::size_t index = 0; index < text.size();) {
        if (text[index] == '.') {
            if (groupLength == 0) {
                return false;
            }
            ++groups;
            groupLength = 0;
            ++index;
            continue;
        }
        const char32_t c = decodeNext(text, index);
        if (c < 0x80 ? (c < '0' || c > '9') : !u_isdigit(static_cast<UChar32>(c))) {
            return false;
        }
        ++groupLength;
    }
    return groupLength > 0 && groups >= minimumGroups;
}

bool isTokenStart(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isTokenCharacter(char c) {
    return isTokenStart(c) || c == '.' || c == ',' || c == '_' || c == '-';
}

// "^[0-9A-Za-z][0-9A-Za-z.,_-]*$" over the whole text.
bool isPlainToken(std::string_view text) {
    if (text.empty() || !isTokenStart(text.front())) {
        return false;
    }
    for (const char c : text.substr(1)) {
        if (!isTokenCharacter(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::string> numericRuns(std::string_view text, std::size_t maxSplits,
                                     bool omittingEmptyRuns) {
    std::vector<std::string> result;
    std::size_t runStart = 0;
    const auto appendRun = [&](std::size_t end) {
        if (runStart == end && omittingEmptyRuns) {
            return false;
        }
        result.emplace_back(text.substr(runStart, end - runStart));
        return true;
    };
    if (maxSplits == 0 || text.empty()) {
        appendRun(text.size());
        return result;
    }
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t start = index;
        if (isNumberCharacter(decodeNext(text, index))) {
            continue;
        }
        const bool appended = appendRun(start);
        runStart = index;
        if (appended && result.size() == maxSplits) {
            break;
        }
    }
    if (runStart != text.size() || !omittingEmptyRuns) {
        result.emplace_back(text.substr(runStart));
    }
    return result;
}

std::string trimmedVersionBeforeComma(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::string(text);
    }
    const std::string_view head = trimmedView(text.substr(0, comma));
    const std::string_view tail = text.substr(comma + 1);
    if (head.empty() || !containsNumberCharacter(head) || !containsNumberCharacter(tail) ||
        !isPlainToken(tail)) {
        return std::string(text);
    }
    return std::string(head);
}

std::vector<std::string> versionNumberRuns(std::string_view text) {
    return runTexts(text, false);
}

std::vector<std::string> normalizedNumberRuns(std::string_view text) {
    return runTexts(text, true);
}

std::optional<std::string> numericVersionComponents(std::string_view text) {
    const std::string_view trimmed = trimmedView(text);
    constexpr std::size_t maximumPieces = 4;
    std::string_view pieces[maximumPieces];
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = trimmed.find('.', start);
        const std::string_view piece = trimmed.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == maximumPieces || piece.empty() || !allNumberCharacters(piece)) {
            return std::nullopt;
        }
        pieces[count++] = piece;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (count == 3) {
        return std::string(trimmed);
    }
    if (count != 4) {
        return std::nullopt;
    }
    const auto first = parseInteger(pieces[0]);
    if (first && *first >= leadingProductComponentMinimum) {
        return std::string(trimmed.substr(pieces[1].data() - trimmed.data()));
    }
    if (pieces[3] == "0") {
        return std::string(trimmed.substr(0, pieces[2].data() + pieces[2].size() - trimmed.data()));
    }
    return std::nullopt;
}

std::optional<std::string> versionPrefixBeforeQualifier(std::string_view text) {
    const std::string_view trimmed = trimmedView(text);
    const std::size_t qualifier = trimmed.find_first_of("-_+ (");
    if (qualifier == std::string_view::npos) {
        return std::nullopt;
    }
    constexpr std::size_t minimumGroups = 3;
    const std::string_view prefix = trimmed.substr(0, qualifier);
    if (!isDottedDigitGroups(prefix, minimumGroups) ||
        !containsNumberCharacter(trimmed.substr(qualifier))) {
        return std::nullopt;
    }
    return std::string(prefix);
}

bool looksLikeDate(std::string_view text) {
    RunReader reader(text);
    const auto first = reader.next();
    if (!first || !first->starts_with(dateRunPrefix)) {
        return false;
    }
    const std::size_t firstLength = codePointCount(*first);
    if (firstLength == compactDateRunLength) {
        return true;
    }
    const auto second = reader.next();
    const auto third = reader.next();
    if (firstLength != yearRunLength || !second || !third) {
        return false;
    }
    const auto month = parseInteger(*second);
    const auto day = parseInteger(*third);
    return month && *month >= 1 && *month <= lastMonth && day && *day >= 1 &&
           *day <= lastDayOfMonth;
}

bool firstRunIsYear(std::span<const std::string> runs) {
    if (runs.empty() || codePointCount(runs.front()) != yearRunLength) {
        return false;
    }
    const auto year = parseInteger(runs.front());
    return year && *year >= yearOfThisCenturyMinimum && *year <= yearOfThisCenturyMaximum;
}

bool differsOnlyInLastRun(std::string_view a, std::string_view b) {
    const std::size_t count = runCount(a);
    if (count < 2 || runCount(b) != count) {
        return false;
    }
    if (AppVersionComparator::compare(a, b) == ComparisonResult::orderedSame) {
        return true;
    }
    RunReader left(a);
    RunReader right(b);
    for (std::size_t index = 0; index + 1 < count; ++index) {
        if (!sameText(withoutLeadingZeros(*left.next()), withoutLeadingZeros(*right.next()))) {
            return false;
        }
    }
    return true;
}

bool sharesVersionFamily(std::string_view a, std::string_view b) {
    const auto leftFirst = RunReader(a).next();
    const auto rightFirst = RunReader(b).next();
    if (!leftFirst || !rightFirst) {
        return false;
    }
    const std::string_view rightFirstRun = withoutLeadingZeros(*rightFirst);
    if (sameText(withoutLeadingZeros(*leftFirst), rightFirstRun) || runCount(a) == runCount(b)) {
        return true;
    }
    const auto first = parseInteger(rightFirstRun);
    return first && *first < marketingVersionRunLimit;
}

std::optional<std::string> homebrewCaskRevision(std::optional<std::string_view> caskVersion,
                                                std::optional<std::string_view> installedVersion) {
    if (!caskVersion || !installedVersion) {
        return std::nullopt;
    }
    const std::size_t comma = caskVersion->find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    if (!sameText(trimmedView(caskVersion->substr(0, comma)), trimmedView(*installedVersion))) {
        return std::nullopt;
    }
    const std::string_view revision = trimmedView(caskVersion->substr(comma + 1));
    if (revision.empty()) {
        return std::nullopt;
    }
    return std::string(revision);
}

std::optional<std::string> trimmedNonBlank(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trimmedView(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::optional<std::string> trimmedLowercasedNonBlank(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trimmedView(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return text::lowercased(trimmed);
}

bool hasNonBlankText(std::optional<std::string_view> text) {
    return text && !trimmedView(*text).empty();
}

bool isCalendarDateVersion(std::string_view text) {
    static const Regex form(R"(20[0-9]{2}\.[0-9]{2}\.[0-9]{2})");
    if (!form.matchesEntirely(text)) {
        return false;
    }
    const auto number = [&](std::size_t position, std::size_t length) {
        unsigned value = 0;
        for (const char digit : text.substr(position, length)) {
            value = value * 10 + static_cast<unsigned>(digit - '0');
        }
        return value;
    };
    const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(number(0, 4))},
                                           std::chrono::month{number(5, 2)},
                                           std::chrono::day{number(8, 2)}};
    return date.ok();
}

} // namespace veltrane
