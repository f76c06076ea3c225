#include "Veltrane/Catalog/CatalogResolverText.h"

#include <unicode/utf8.h>

#include "Veltrane/Support/Text.h"

namespace veltrane {

std::optional<std::string>
firstTrimmedNonEmpty(const std::vector<std::optional<std::string>>& texts) {
    for (const auto& candidate : texts) {
        if (!candidate) {
            continue;
        }
        std::string trimmedText = text::trimmed(*candidate);
        if (!trimmedText.empty()) {
            return trimmedText;
        }
    }
    return std::nullopt;
}

namespace {

// Appends the words of one line, separated by one blank; whether any word was appended.
bool appendWords(std::string_view line, std::string& out) {
    bool wroteWord = false;
    bool inWord = false;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(line.size());
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(line.data(), offset, length, c);
        const bool blank = c >= 0 && text::isWhitespaceOrNewline(static_cast<char32_t>(c));
        if (blank) {
            inWord = false;
            continue;
        }
        if (!inWord && wroteWord) {
            out.push_back(' ');
        }
        out.append(
            line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        inWord = true;
        wroteWord = true;
    }
    return wroteWord;
}

} // namespace

std::string joinedWords(std::string_view text) {
    std::string words;
    appendWords(text, words);
    return words;
}

std::optional<std::string> summarizedReleaseNotes(const std::optional<std::string>& notes) {
    if (!notes) {
        return std::nullopt;
    }
    const std::string whole = text::trimmed(*notes);
    std::string summary;
    std::size_t lineStart = 0;
    while (lineStart <= whole.size()) {
        std::size_t lineEnd = whole.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = whole.size();
        }
        const std::size_t mark = summary.size();
        if (!summary.empty()) {
            summary.push_back('\n');
        }
        if (!appendWords(std::string_view(whole).substr(lineStart, lineEnd - lineStart), summary)) {
            summary.resize(mark);
        }
        lineStart = lineEnd + 1;
    }
    if (summary.empty()) {
        return std::nullopt;
    }
    return text::truncatedToGraphemes(summary, summarizedReleaseNotesLimit);
}

} // namespace veltrane
