#include "Veltrane/Model/GitHubReleaseRules.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view sha256Prefix = "sha256:";
constexpr std::size_t sha256HexLength = 64;
constexpr std::size_t minimumReleaseDownloadPathPieces = 6;

bool isASCIIHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char asciiLowercased(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

using text::equalsIgnoringCase;

// The pieces between "/" separators, empty pieces dropped.
std::vector<std::string_view> nonEmptyPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// "owner/name" split once at the first separator that ends a non-empty piece; empty pieces are
// skipped, the rest after the split is kept whole ("a/b/c" gives "a" and "b/c").
std::vector<std::string_view> repositoryPieces(std::string_view repository) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t position = 0;
    while (position < repository.size() && pieces.empty()) {
        if (repository[position] == '/') {
            if (position > start) {
                pieces.push_back(repository.substr(start, position - start));
            }
            start = position + 1;
        }
        ++position;
    }
    if (start < repository.size()) {
        pieces.push_back(repository.substr(start));
    }
    return pieces;
}

} // namespace

std::optional<std::string> normalizedGitHubDigest(std::optional<std::string_view> digest) {
    if (!digest) {
        return std::nullopt;
    }
    const std::string trimmed = text::trimmed(*digest);
    std::string_view value = trimmed;
    if (value.size() >= sha256Prefix.size() &&
        std::ranges::equal(value.substr(0, sha256Prefix.size()), sha256Prefix, {},
                           asciiLowercased)) {
        value.remove_prefix(sha256Prefix.size());
    }
    if (value.size() != sha256HexLength || !std::ranges::all_of(value, isASCIIHexDigit)) {
        return std::nullopt;
    }
    std::string normalized(sha256Prefix);
    for (char c : value) {
        normalized += asciiLowercased(c);
    }
    return normalized;
}

bool isGitHubReleaseDownloadURL(const std::optional<URL>& url) {
    if (!url || !url->scheme() || !equalsIgnoringCase(*url->scheme(), "https")) {
        return false;
    }
    const std::optional<std::string> host = url->host();
    if (!host || !equalsIgnoringCase(*host, gitHubWebHost)) {
        return false;
    }
    const std::string path = url->path();
    const std::vector<std::string_view> pieces = nonEmptyPieces(path);
    if (pieces.size() < minimumReleaseDownloadPathPieces ||
        !equalsIgnoringCase(pieces[2], "releases")) {
        return false;
    }
    return equalsIgnoringCase(pieces[3], "download") ||
           (equalsIgnoringCase(pieces[3], "latest") && equalsIgnoringCase(pieces[4], "download"));
}

bool gitHubReleaseURLMatchesRepository(const std::optional<URL>& url, std::string_view repository) {
    if (!isGitHubReleaseDownloadURL(url)) {
        return false;
    }
    const std::vector<std::string_view> wanted = repositoryPieces(repository);
    if (wanted.size() != 2) {
        return false;
    }
    const std::string path = url->path();
    const std::vector<std::string_view> pieces = nonEmptyPieces(path);
    return equalsIgnoringCase(pieces[0], wanted[0]) && equalsIgnoringCase(pieces[1], wanted[1]);
}

} // namespace veltrane
