#include "Veltrane/Packages/PythonPackageVersion.h"

#include <algorithm>
#include <array>
#include <limits>

#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSeparator(char c) {
    return c == '-' || c == '_' || c == '.';
}

bool isLocalCharacter(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z');
}

bool isDecimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

struct Label {
    std::string_view text;
    std::int64_t kind;
};

// Longer spellings first where one begins with another, so "alpha" is not read as "a".
constexpr std::array<Label, 8> preReleaseLabels = {{
    {"alpha", pythonPreReleaseAlpha},
    {"a", pythonPreReleaseAlpha},
    {"beta", pythonPreReleaseBeta},
    {"b", pythonPreReleaseBeta},
    {"rc", pythonPreReleaseCandidate},
    {"c", pythonPreReleaseCandidate},
    {"preview", pythonPreReleaseCandidate},
    {"pre", pythonPreReleaseCandidate},
}};
constexpr std::array<std::string_view, 3> postReleaseLabels = {"post", "rev", "r"};
constexpr std::string_view devLabel = "dev";

// Reads the lower-cased, ASCII-only text of a version. Each segment of the version grammar is
// optional and begins with characters no other segment at that place can begin with, so reading
// each one greedily, and stepping back to its start when it does not match, accepts exactly the
// versions and yields exactly the fields a backtracking match of the grammar would.
class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text) {}

    [[nodiscard]] bool atEnd() const { return position_ == text_.size(); }
    [[nodiscard]] std::size_t position() const { return position_; }
    void reset(std::size_t position) { position_ = position; }

    bool skip(char c) {
        if (position_ < text_.size() && text_[position_] == c) {
            ++position_;
            return true;
        }
        return false;
    }

    void skipSeparator() {
        if (position_ < text_.size() && isSeparator(text_[position_])) {
            ++position_;
        }
    }

    [[nodiscard]] bool nextIsDigit(std::size_t offset = 0) const {
        return position_ + offset < text_.size() && isDigit(text_[position_ + offset]);
    }

    bool skipWord(std::string_view word) {
        if (text_.substr(position_).starts_with(word)) {
            position_ += word.size();
            return true;
        }
        return false;
    }

    // A run of digits as a number. `valid` becomes false when the run does not fit a signed
    // 64-bit integer. Nothing is read when there are no digits.
    std::optional<std::int64_t> number(bool& valid) {
        if (!nextIsDigit()) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        while (nextIsDigit()) {
            const int digit = text_[position_] - '0';
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
                valid = false;
            } else {
                value = value * 10 + digit;
            }
            ++position_;
        }
        return value;
    }

    // "[-_.]?" followed by one of the words, longest first.
    template <class Words, class Projection>
    auto labelled(const Words& words, Projection project) -> std::optional<std::size_t> {
        const std::size_t start = position_;
        skipSeparator();
        for (std::size_t index = 0; index < words.size(); ++index) {
            if (skipWord(project(words[index]))) {
                return index;
            }
        }
        position_ = start;
        return std::nullopt;
    }

    // "[-_.]?(\d+)?" after a label: the number, or 0 when none is written.
    std::int64_t labelNumber(bool& valid) {
        skipSeparator();
        return number(valid).value_or(0);
    }

    [[nodiscard]] std::string_view rest() const { return text_.substr(position_); }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

std::optional<PythonPackageVersion> parseLowered(std::string_view raw, std::string_view text) {
    Reader reader(text);
    PythonPackageVersion version;
    bool valid = true;

    reader.skip('v');

    const std::size_t beforeEpoch = reader.position();
    if (const auto epoch = reader.number(valid); epoch && reader.skip('!')) {
        version.epoch = *epoch;
    } else {
        valid = true;
        reader.reset(beforeEpoch);
    }

    const auto first = reader.number(valid);
    if (!first) {
        return std::nullopt;
    }
    version.release.reserve(4);
    version.release.push_back(*first);
    while (reader.rest().size() >= 2 && reader.rest()[0] == '.' && isDigit(reader.rest()[1])) {
        reader.skip('.');
        version.release.push_back(*reader.number(valid));
    }

    if (const auto label =
            reader.labelled(preReleaseLabels, [](const Label& l) { return l.text; })) {
        version.pre = std::pair{preReleaseLabels[*label].kind, reader.labelNumber(valid)};
    }

    if (reader.rest().size() >= 2 && reader.rest()[0] == '-' && isDigit(reader.rest()[1])) {
        reader.skip('-');
        version.post = *reader.number(valid);
    } else if (reader.labelled(postReleaseLabels, [](std::string_view word) { return word; })) {
        version.post = reader.labelNumber(valid);
    }

    if (reader.labelled(std::array{devLabel}, [](std::string_view word) { return word; })) {
        version.dev = reader.labelNumber(valid);
    }

    if (reader.skip('+')) {
        // Segments of letters and digits joined by single separators.
        std::string_view rest = reader.rest();
        std::size_t start = 0;
        for (std::size_t index = 0; index <= rest.size(); ++index) {
            if (index < rest.size() && isLocalCharacter(rest[index])) {
                continue;
            }
            if (index == start || (index < rest.size() && !isSeparator(rest[index]))) {
                return std::nullopt;
            }
            const std::string_view segment = rest.substr(start, index - start);
            if (isDecimal(segment)) {
                Reader digits(segment);
                digits.number(valid);
            }
            version.local.emplace_back(segment);
            start = index + 1;
        }
        reader.reset(text.size());
    }

    if (!reader.atEnd() || !valid) {
        return std::nullopt;
    }
    version.raw = std::string(raw);
    return version;
}

// Orders two decimal texts by value, whatever their length or leading zeros.
std::weak_ordering compareDecimals(std::string_view a, std::string_view b) {
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    return a.compare(b) <=> 0;
}

std::pair<std::int64_t, std::int64_t> preReleaseKey(const PythonPackageVersion& version) {
    if (version.pre) {
        return *version.pre;
    }
    // A development release of a final version sorts before its alphas; a final or post release
    // after every release candidate.
    return version.dev && !version.post ? std::pair<std::int64_t, std::int64_t>{-1, 0}
                                        : std::pair<std::int64_t, std::int64_t>{3, 0};
}

} // namespace

std::optional<PythonPackageVersion> PythonPackageVersion::parse(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        if (text.size() > pythonPackageVersionMaximumLength) {
            return std::nullopt;
        }
        std::array<char, pythonPackageVersionMaximumLength>
            lowered; // only the text's length is used
        std::transform(text.begin(), text.end(), lowered.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        return parseLowered(text, std::string_view(lowered.data(), text.size()));
    }
    // Full Unicode lower-casing can turn a few other characters into ASCII letters (the Kelvin
    // sign becomes "k"); anything still outside ASCII cannot be part of a version. Each of those
    // characters lowers to one ASCII letter, so the lowered length is the character count.
    const std::string lowered = text::lowercased(text);
    if (lowered.size() > pythonPackageVersionMaximumLength ||
        !std::all_of(lowered.begin(), lowered.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::nullopt;
    }
    return parseLowered(text, lowered);
}

std::weak_ordering operator<=>(const PythonPackageVersion& a, const PythonPackageVersion& b) {
    if (a.epoch != b.epoch) {
        return a.epoch <=> b.epoch;
    }
    const std::size_t releaseLength = std::max(a.release.size(), b.release.size());
    for (std::size_t index = 0; index < releaseLength; ++index) {
        const std::int64_t left = index < a.release.size() ? a.release[index] : 0;
        const std::int64_t right = index < b.release.size() ? b.release[index] : 0;
        if (left != right) {
            return left <=> right;
        }
    }
    if (const auto order = preReleaseKey(a) <=> preReleaseKey(b); order != 0) {
        return order;
    }
    if (const auto order = a.post.value_or(-1) <=> b.post.value_or(-1); order != 0) {
        return order;
    }
    // A development release sorts before the same version without one, whatever its number.
    if (a.dev.has_value() != b.dev.has_value()) {
        return a.dev ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    if (a.dev && *a.dev != *b.dev) {
        return *a.dev <=> *b.dev;
    }
    const std::size_t shared = std::min(a.local.size(), b.local.size());
    for (std::size_t index = 0; index < shared; ++index) {
        const std::string& left = a.local[index];
        const std::string& right = b.local[index];
        if (left == right) {
            continue;
        }
        const bool leftNumeric = isDecimal(left);
        const bool rightNumeric = isDecimal(right);
        if (leftNumeric && rightNumeric) {
            if (const auto order = compareDecimals(left, right); order != 0) {
                return order;
            }
            continue;
        }
        if (leftNumeric != rightNumeric) {
            // An alphanumeric segment is less than a numeric one.
            return leftNumeric ? std::weak_ordering::greater : std::weak_ordering::less;
        }
        return left.compare(right) <=> 0;
    }
    return a.local.size() <=> b.local.size();
}

} // namespace veltrane
