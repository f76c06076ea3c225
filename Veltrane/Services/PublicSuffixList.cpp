#include "Veltrane/Services/PublicSuffixList.h"

#include <array>
#include <vector>

#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {
namespace {

// The list is about 250 KB; anything far larger is not the list.
constexpr std::size_t maximumListSize = 16 * 1024 * 1024;
constexpr std::size_t maximumHostBytes = 253;
constexpr std::size_t maximumLabelBytes = 63;

// One entry of each kind that every complete list carries: a generic top-level suffix, a two-label
// country-code suffix and a two-label suffix of the private section.
constexpr std::array<std::string_view, 3> wellKnownExactRules = {"com", "co.uk", "github.io"};

// The code point at `offset` and its length in bytes; an ill-formed byte reads as U+FFFD.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t offset) {
    const auto length = text::validUTF8SequenceLength(text, offset);
    if (length == 0) {
        return {U'\uFFFD', 1};
    }
    const auto lead = static_cast<unsigned char>(text[offset]);
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    for (std::size_t i = 1; i < length; ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3F);
    }
    return {c, length};
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' ||
           c == U'\u2028' || c == U'\u2029';
}

// The lines of the text, split at every line-break character, empty lines left out.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto [c, length] = decodeAt(text, offset);
        if (isLineBreak(c)) {
            if (offset > start) {
                result.push_back(text.substr(start, offset - start));
            }
            start = offset + length;
        }
        offset += length;
    }
    if (offset > start) {
        result.push_back(text.substr(start));
    }
    return result;
}

// The first run of non-whitespace characters; empty for a line of whitespace only.
std::string_view firstToken(std::string_view line) {
    std::size_t offset = 0;
    std::optional<std::size_t> begin;
    while (offset < line.size()) {
        const auto [c, length] = decodeAt(line, offset);
        const bool space = text::isWhitespaceOrNewline(c);
        if (!begin && !space) {
            begin = offset;
        } else if (begin && space) {
            return line.substr(*begin, offset - *begin);
        }
        offset += length;
    }
    return begin ? line.substr(*begin) : std::string_view{};
}

bool containsWhitespace(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const auto [c, length] = decodeAt(text, offset);
        if (text::isWhitespaceOrNewline(c)) {
            return true;
        }
        offset += length;
    }
    return false;
}

std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto found = text.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + 1;
    }
}

} // namespace

std::optional<PublicSuffixRules> PublicSuffixRules::load(const MainBundle& bundle) {
    const auto path = bundle.resourcePath(publicSuffixListResourceName);
    if (!path) {
        return std::nullopt;
    }
    std::string listText;
    try {
        const auto bytes = readFileBounded(*path, maximumListSize);
        listText.assign(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!text::isValidUTF8(listText)) {
        return std::nullopt;
    }
    return fromListText(listText);
}

std::optional<PublicSuffixRules> PublicSuffixRules::fromListText(std::string_view listText) {
    if (listText.find(endOfPrivateDomainsMarker) == std::string_view::npos) {
        return std::nullopt;
    }
    auto rules = parse(listText);
    if (rules.exact.size() < minimumExactRuleCount) {
        return std::nullopt;
    }
    for (const auto entry : wellKnownExactRules) {
        if (!rules.exact.contains(std::string(entry))) {
            return std::nullopt;
        }
    }
    return rules;
}

PublicSuffixRules PublicSuffixRules::parse(std::string_view listText) {
    PublicSuffixRules rules;
    for (const auto line : lines(listText)) {
        const auto token = firstToken(line);
        if (token.empty() || token.starts_with("//")) {
            continue;
        }
        if (token.starts_with("!")) {
            if (auto host = normalizedHost(token.substr(1))) {
                rules.exception.insert(std::move(*host));
            }
        } else if (token.starts_with("*.")) {
            if (auto host = normalizedHost(token.substr(2))) {
                rules.wildcard.insert(std::move(*host));
            }
        } else if (auto host = normalizedHost(token)) {
            rules.exact.insert(std::move(*host));
        }
    }
    return rules;
}

std::optional<std::string> PublicSuffixRules::normalizedHost(std::string_view hostText) {
    if (hostText.empty() || containsWhitespace(hostText)) {
        return std::nullopt;
    }
    const auto url = URL::fromString("https://" + std::string(hostText));
    if (!url) {
        return std::nullopt;
    }
    const auto parsedHost = url->host();
    if (!parsedHost || parsedHost->empty() || url->user() || url->password() || url->port() ||
        !url->percentEncodedPath().empty() || url->query() || url->fragment()) {
        return std::nullopt;
    }
    // An empty port ("host:") is a port delimiter all the same.
    if (hostText.find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    auto host = text::lowercased(*parsedHost);
    if (host.ends_with('.')) {
        host.pop_back();
    }
    if (host.empty() || host.size() > maximumHostBytes || !hasNonNumericCharacter(host)) {
        return std::nullopt;
    }
    for (const auto label : splitKeepingEmpty(host, '.')) {
        if (!isValidLabel(label)) {
            return std::nullopt;
        }
    }
    return host;
}

std::optional<std::string> PublicSuffixRules::registrableDomain(std::string_view hostText,
                                                                const PublicSuffixRules& rules) {
    const auto host = normalizedHost(hostText);
    if (!host) {
        return std::nullopt;
    }
    const auto labels = splitKeepingEmpty(*host, '.');
    const auto n = labels.size();
    // The labels from `start` to the end, joined: a suffix of the host text itself.
    std::vector<std::size_t> offsets(n);
    for (std::size_t i = 0, offset = 0; i < n; ++i) {
        offsets[i] = offset;
        offset += labels[i].size() + 1;
    }
    const auto suffixFrom = [&](std::size_t start) { return host->substr(offsets[start]); };

    std::size_t matched = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto candidate = suffixFrom(i);
        if (rules.exception.contains(candidate)) {
            return candidate;
        }
        if (rules.exact.contains(candidate)) {
            matched = std::max(matched, n - i);
        }
        if (i + 1 < n && rules.wildcard.contains(suffixFrom(i + 1))) {
            matched = std::max(matched, n - i);
        }
    }
    if (matched == 0 || matched >= n) {
        return std::nullopt;
    }
    return suffixFrom(n - matched - 1);
}

bool PublicSuffixRules::isValidLabel(std::string_view label) {
    if (label.empty() || label.size() > maximumLabelBytes || label.front() == '-' ||
        label.back() == '-') {
        return false;
    }
    for (const char c : label) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return true;
}

bool PublicSuffixRules::hasNonNumericCharacter(std::string_view host) {
    for (const char c : host) {
        if (!((c >= '0' && c <= '9') || c == '.')) {
            return true;
        }
    }
    return false;
}

const PublicSuffixRules* SharedPublicSuffixRules::rules() {
    std::call_once(once_, [this] { rules_ = PublicSuffixRules::load(bundle_); });
    return rules_ ? &*rules_ : nullptr;
}

} // namespace veltrane
