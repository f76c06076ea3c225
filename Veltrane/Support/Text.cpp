#include "Veltrane/Support/Text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace veltrane::text {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// ICU takes lengths as int32_t. Texts past 2 GiB are not something this application handles;
// clamping keeps such a text from wrapping into a negative length (which ICU reads as
// "NUL-terminated").
int32_t icuLength(std::size_t size) {
    return size > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
}

// ICU rejects a null pointer even with a zero length; an empty string_view may carry one.
const char* icuData(std::string_view text) {
    return text.data() != nullptr ? text.data() : "";
}

const uint8_t* bytes(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(icuData(text));
}

void throwOnFailure(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string(what) + " failed: " + u_errorName(status));
    }
}

bool isAscii(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text) {
        any |= static_cast<unsigned char>(c);
    }
    return any < 0x80;
}

// The ASCII members of White_Space: tab, line feed, vertical tab, form feed, carriage return,
// space.
bool isAsciiWhitespace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// The text with every ill-formed UTF-8 sequence (each maximal subpart, as ICU counts them)
// replaced by U+FFFD, so everything we hand back is valid UTF-8.
std::string repairedUtf8(std::string_view text) {
    if (isAscii(text)) {
        return std::string(text);
    }
    const uint8_t* s = bytes(text);
    const std::size_t length = text.size();
    std::string result;
    std::size_t copiedUpTo = 0;
    std::size_t i = 0;
    while (i < length) {
        const std::size_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            result.append(text, copiedUpTo, start - copiedUpTo);
            result.append(kReplacementCharacter);
            copiedUpTo = i;
        }
    }
    if (copiedUpTo == 0) {
        return std::string(text);
    }
    result.append(text, copiedUpTo, length - copiedUpTo);
    return result;
}

std::size_t trimmedBegin(std::string_view text) {
    const uint8_t* s = bytes(text);
    std::size_t i = 0;
    while (i < text.size()) {
        if (s[i] < 0x80) {
            if (!isAsciiWhitespace(s[i])) {
                break;
            }
            ++i;
            continue;
        }
        std::size_t next = i;
        UChar32 c = 0;
        U8_NEXT(s, next, text.size(), c);
        // An ill-formed sequence stands for U+FFFD, which is not white space.
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        i = next;
    }
    return i;
}

std::size_t trimmedEnd(std::string_view text, std::size_t begin) {
    const uint8_t* s = bytes(text);
    std::size_t end = text.size();
    while (end > begin) {
        if (s[end - 1] < 0x80) {
            if (!isAsciiWhitespace(s[end - 1])) {
                break;
            }
            --end;
            continue;
        }
        // Step back over at most three trail bytes to the lead byte, then decode forward: the
        // character counts only when it is well formed and ends exactly here.
        std::size_t lead = end - 1;
        while (lead > begin && end - lead < 4 && U8_IS_TRAIL(s[lead])) {
            --lead;
        }
        std::size_t next = lead;
        UChar32 c = 0;
        U8_NEXT(s, next, end, c);
        if (c < 0 || next != end || !u_isUWhiteSpace(c)) {
            break;
        }
        end = lead;
    }
    return end;
}

template <typename MapByte, typename MapText>
std::string mapCase(std::string_view text, MapByte mapByte, MapText mapText) {
    if (isAscii(text)) {
        std::string result(text);
        for (char& c : result) {
            c = mapByte(c);
        }
        return result;
    }
    const std::string source = repairedUtf8(text);
    std::string result;
    result.reserve(source.size());
    icu::StringByteSink<std::string> sink(&result);
    UErrorCode status = U_ZERO_ERROR;
    // "" is the root locale, so the mapping does not follow the machine's language.
    mapText("", 0, icu::StringPiece(source.data(), icuLength(source.size())), sink, nullptr,
            status);
    throwOnFailure(status, "Case mapping");
    return result;
}

const icu::Normalizer2& nfd() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
    throwOnFailure(status, "Loading the NFD normalizer");
    return *instance;
}

// The form in which texts are compared when case and diacritics do not count: canonical
// decomposition, full case folding (so "ß" and "SS" both become "ss"), decomposition again (folding
// can produce composed characters), and every non-spacing mark removed (so "é" becomes "e").
// Because both sides are reduced to plain strings, prefix and containment stay correct for
// characters whose folding is several code points long, which a collator-based search does not
// give cheaply. Ordering of two keys is by code point.
icu::UnicodeString comparisonKey(std::string_view text) {
    const icu::Normalizer2& normalizer = nfd();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(icuData(text), icuLength(text.size())));
    icu::UnicodeString decomposed = normalizer.normalize(source, status);
    decomposed.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString folded = normalizer.normalize(decomposed, status);
    throwOnFailure(status, "Normalization");

    icu::UnicodeString key;
    const int32_t length = folded.length();
    for (int32_t i = 0; i < length;) {
        const UChar32 c = folded.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            key.append(c);
        }
        i += U16_LENGTH(c);
    }
    return key;
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

// A collator is not safe to share between threads, and opening one is costly: each thread keeps
// its own, configured once.
//
// Natural order: numeric collation makes digit runs compare by value ("file2" < "file10"). The
// strength is identical: letters and digits decide first, then diacritics (a < á < b), then case
// (lowercase before uppercase: "abc" < "ABC"), and finally the code points, so two texts compare
// equal only when they are canonically equivalent ("é" and "e" + U+0301). Case therefore never
// outranks a letter or a number, yet sorting stays deterministic.
//
// Case-insensitive order: secondary strength, so letters decide, then diacritics, and case never.
class Collator {
public:
    Collator(UColAttributeValue numeric, UColAttributeValue strength) {
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(ucol_open("", &status));
        throwOnFailure(status, "Opening the root collator");
        ucol_setAttribute(collator_.get(), UCOL_NUMERIC_COLLATION, numeric, &status);
        ucol_setAttribute(collator_.get(), UCOL_STRENGTH, strength, &status);
        throwOnFailure(status, "Configuring the collator");
    }

    int compare(std::string_view a, std::string_view b) const {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            ucol_strcollUTF8(collator_.get(), icuData(a), icuLength(a.size()), icuData(b),
                             icuLength(b.size()), &status);
        throwOnFailure(status, "Collation");
        return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
    }

private:
    struct Closer {
        void operator()(UCollator* collator) const { ucol_close(collator); }
    };
    std::unique_ptr<UCollator, Closer> collator_;
};

// Character break iterators hold per-text state: one per thread.
icu::BreakIterator& characterBreaks() {
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        throwOnFailure(status, "Creating the character break iterator");
        return created;
    }();
    return *iterator;
}

// Walks the grapheme boundaries of a UTF-8 text; `visit(end)` receives the byte offset after each
// cluster and returns false to stop. Ill-formed sequences count as U+FFFD, one cluster each.
template <typename Visit>
void forEachGraphemeEnd(std::string_view text, Visit visit) {
    if (isAscii(text)) {
        // In ASCII only "\r\n" forms a cluster of more than one character.
        for (std::size_t i = 0; i < text.size();) {
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            if (!visit(i)) {
                return;
            }
        }
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, icuData(text), icuLength(text.size()), &status);
    throwOnFailure(status, "Opening the text");
    const std::unique_ptr<UText, decltype(&utext_close)> closer(&utext, &utext_close);
    icu::BreakIterator& iterator = characterBreaks();
    iterator.setText(&utext, status);
    throwOnFailure(status, "Setting the break iterator's text");
    iterator.first();
    for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; end = iterator.next()) {
        if (!visit(static_cast<std::size_t>(end))) {
            break;
        }
    }
    // Leave no pointer into `text` behind in the thread's iterator.
    iterator.setText(icu::UnicodeString());
}

} // namespace

std::string trimmed(std::string_view text) {
    const std::size_t begin = trimmedBegin(text);
    const std::size_t end = trimmedEnd(text, begin);
    return repairedUtf8(text.substr(begin, end - begin));
}

bool isWhitespaceOrNewline(char32_t c) {
    return c <= kMaxCodePoint && u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isNumberCharacter(char32_t c) {
    return c <= kMaxCodePoint &&
           u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string lowercased(std::string_view text) {
    return mapCase(text, asciiLower, [](auto&&... arguments) {
        icu::CaseMap::utf8ToLower(std::forward<decltype(arguments)>(arguments)...);
    });
}

std::string uppercased(std::string_view text) {
    return mapCase(text, asciiUpper, [](auto&&... arguments) {
        icu::CaseMap::utf8ToUpper(std::forward<decltype(arguments)>(arguments)...);
    });
}

int compareIgnoringCaseAndDiacritics(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            const auto x = static_cast<unsigned char>(asciiLower(a[i]));
            const auto y = static_cast<unsigned char>(asciiLower(b[i]));
            if (x != y) {
                return x < y ? -1 : 1;
            }
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    return sign(comparisonKey(a).compareCodePointOrder(comparisonKey(b)));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return lowercased(a) == lowercased(b);
}

bool equalsIgnoringCaseAndDiacritics(std::string_view a, std::string_view b) {
    return compareIgnoringCaseAndDiacritics(a, b) == 0;
}

bool hasPrefixIgnoringCaseAndDiacritics(std::string_view text, std::string_view prefix) {
    if (isAscii(text) && isAscii(prefix)) {
        return prefix.size() <= text.size() &&
               compareIgnoringCaseAndDiacritics(text.substr(0, prefix.size()), prefix) == 0;
    }
    return comparisonKey(text).startsWith(comparisonKey(prefix));
}

bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view needle) {
    if (isAscii(text) && isAscii(needle)) {
        return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                           [](char x, char y) { return asciiLower(x) == asciiLower(y); }) !=
                   text.end() ||
               needle.empty();
    }
    const icu::UnicodeString key = comparisonKey(needle);
    return key.isEmpty() || comparisonKey(text).indexOf(key) >= 0;
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
    thread_local const Collator collator(UCOL_ON, UCOL_IDENTICAL);
    return collator.compare(a, b);
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    thread_local const Collator collator(UCOL_OFF, UCOL_SECONDARY);
    return collator.compare(a, b);
}

std::string truncatedToGraphemes(std::string_view text, std::size_t maxCharacters) {
    std::size_t kept = 0;
    std::size_t count = 0;
    if (maxCharacters > 0) {
        forEachGraphemeEnd(text, [&](std::size_t end) {
            kept = end;
            return ++count < maxCharacters;
        });
    }
    return repairedUtf8(text.substr(0, kept));
}

std::size_t graphemeCount(std::string_view text) {
    std::size_t count = 0;
    forEachGraphemeEnd(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::size_t validUTF8SequenceLength(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return 0;
    }
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[offset + k]); };
    const unsigned char first = byte(0);
    if (first < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - offset < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool isValidUTF8(std::string_view text) {
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    for (std::size_t i = 0; i < text.size();) {
        // Runs of ASCII, the bulk of most texts, are checked eight bytes at a time.
        if (text.size() - i >= sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & highBits) == 0) {
                i += sizeof word;
                continue;
            }
        }
        const auto length = validUTF8SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string repairedUTF8(std::string_view text) {
    return repairedUtf8(text);
}

} // namespace veltrane::text
