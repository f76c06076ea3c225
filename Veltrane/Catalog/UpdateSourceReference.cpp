#include "Veltrane/Catalog/UpdateSourceReference.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Model/MacAppStoreURL.h"
#include "Veltrane/Sources/GitHubOwnerConsistency.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// Bullets, the middle dot and zero-width characters that come along when a list item or a web
// page is copied, in UTF-8.
constexpr std::array<std::string_view, 7> strayCharacters{
    "\u2022", "\u2023", "\u25E6", "\u00B7", "\u200B", "\u2060", "\uFEFF",
};

// The same characters percent-encoded, checked in this order.
constexpr std::array<std::string_view, 7> percentEncodedStrayCharacters{
    "%E2%80%A2", "%E2%80%A3", "%E2%97%A6", "%C2%B7", "%E2%80%8B", "%E2%81%A0", "%EF%BB%BF",
};

constexpr std::array<std::string_view, 11> downloadExtensions{
    ".dmg",    ".pkg", ".mpkg", ".zip",  ".tar.gz", ".tar.bz2",
    ".tar.xz", ".txz", ".tbz",  ".tbz2", ".tgz",
};

bool endsWithIgnoringASCIICase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return std::ranges::equal(tail, suffix, [](char a, char b) {
        const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
        return upper(a) == upper(b);
    });
}

bool stripStrayCharacterAtEnds(std::string& text) {
    bool stripped = false;
    for (const std::string_view stray : strayCharacters) {
        if (text.starts_with(stray)) {
            text.erase(0, stray.size());
            stripped = true;
        }
        if (text.ends_with(stray)) {
            text.erase(text.size() - stray.size());
            stripped = true;
        }
    }
    return stripped;
}

bool isRepositoryNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

bool isRepositoryName(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, isRepositoryNameCharacter);
}

// Undoes the Markdown escapes "\\&" and "\\_" that editors put into pasted addresses.
std::string withoutMarkdownEscapes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\\' && index + 1 < text.size() &&
            (text[index + 1] == '&' || text[index + 1] == '_')) {
            continue;
        }
        result.push_back(text[index]);
    }
    return result;
}

std::vector<std::string> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        pieces.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

std::vector<std::string> firstComponents(const std::vector<std::string>& components,
                                         std::size_t start, std::size_t count) {
    std::vector<std::string> result;
    for (std::size_t index = start; index < components.size() && result.size() < count; ++index) {
        result.push_back(components[index]);
    }
    return result;
}

// The first captured group of the first match, or none; an engine that gives up counts as no
// match.
std::optional<std::string> firstCapture(const Regex& regex, std::string_view subject) {
    try {
        if (const auto match = regex.firstMatch(subject)) {
            if (match->groups.size() > 1 && match->groups[1]) {
                return std::string(match->group(subject, 1));
            }
        }
    } catch (const RegexError&) {
    }
    return std::nullopt;
}

bool matchesWhole(const Regex& regex, std::string_view subject) {
    try {
        return regex.matchesEntirely(subject);
    } catch (const RegexError&) {
        return false;
    }
}

const AllowedURLSchemes& httpsOnly() {
    static const AllowedURLSchemes schemes{"https"};
    return schemes;
}

bool isDownloadExtension(std::string_view lowercasedSuffixed) {
    return std::ranges::find(downloadExtensions, lowercasedSuffixed) != downloadExtensions.end();
}

} // namespace

std::string cleanedReferenceText(std::string_view input) {
    std::string text(input);
    while (true) {
        while (stripStrayCharacterAtEnds(text)) {
        }
        const auto encoded =
            std::ranges::find_if(percentEncodedStrayCharacters, [&](std::string_view form) {
                return endsWithIgnoringASCIICase(text, form);
            });
        if (encoded == percentEncodedStrayCharacters.end()) {
            return text;
        }
        text.erase(text.size() - encoded->size());
    }
}

std::string markdownLinkTarget(std::string_view input) {
    std::string text = text::trimmed(input);
    if (text.starts_with("[") && text.ends_with(")")) {
        const std::size_t separator = text.find("](");
        if (separator != std::string::npos) {
            const std::size_t start = separator + 2;
            const std::size_t end = text.size() - 1;
            if (end > start) {
                return text.substr(start, end - start);
            }
        }
    }
    return text;
}

std::optional<URL> parseWebURL(std::string_view input, const AllowedURLSchemes& allowedSchemes) {
    std::string text = cleanedReferenceText(text::trimmed(markdownLinkTarget(input)));
    if (text.size() > 2 && text.starts_with("<") && text.ends_with(">")) {
        text =
            cleanedReferenceText(text::trimmed(std::string_view(text).substr(1, text.size() - 2)));
    }
    text = withoutMarkdownEscapes(text);
    auto url = URL::fromString(text);
    if (!url || !url->scheme() || !allowedSchemes.contains(text::lowercased(*url->scheme()))) {
        return std::nullopt;
    }
    const auto host = url->host();
    if (!host || text::trimmed(*host).empty()) {
        return std::nullopt;
    }
    return url;
}

std::optional<std::string> repositoryReference(const std::vector<std::string>& names) {
    if (names.size() != 2) {
        return std::nullopt;
    }
    std::string repository = cleanedReferenceText(names[1]);
    if (text::lowercased(repository).ends_with(".git")) {
        repository.erase(repository.size() - 4);
    }
    const std::string owner = text::trimmed(cleanedReferenceText(names[0]));
    repository = text::trimmed(cleanedReferenceText(repository));
    if (!isRepositoryName(owner) || !isRepositoryName(repository)) {
        return std::nullopt;
    }
    return owner + "/" + repository;
}

std::optional<std::string> gitHubRepositoryReference(std::string_view input) {
    const std::string text = cleanedReferenceText(text::trimmed(input));
    const auto url = parseWebURL(text, httpsOnly());
    if (!url) {
        return repositoryReference(splitKeepingEmpty(text, '/'));
    }
    const auto host = url->host();
    if (!host) {
        return std::nullopt;
    }
    const std::string lowercasedHost = text::lowercased(*host);
    const std::vector<std::string> components = urlPathPieces(*url);
    if (lowercasedHost == gitHubWebHost) {
        return repositoryReference(firstComponents(components, 0, 2));
    }
    if (lowercasedHost == gitHubAPIHost) {
        if (components.empty() || text::lowercased(components.front()) != "repos") {
            return std::nullopt;
        }
        return repositoryReference(firstComponents(components, 1, 2));
    }
    return std::nullopt;
}

std::optional<std::string> appStoreIdentifier(std::string_view input) {
    static const Regex digitsOnly(R"(^\d{5,20}$)");
    static const Regex phrase(
        R"((?i)^(?:mac\s+app\s+store|app\s+store|mas)\s*(?:id)?\s*[:#-]?\s*(\d{5,20})$)");
    static const Regex productPath(R"((?:^|\/)id(\d{5,20})(?:\/|$))");

    const std::string text = cleanedReferenceText(text::trimmed(input));
    if (matchesWhole(digitsOnly, text)) {
        return text;
    }
    if (auto digits = firstCapture(phrase, text)) {
        return digits;
    }
    const auto url = parseWebURL(text, httpsOnly());
    if (!url || text::lowercased(url->host().value_or("")) != appStoreWebHost) {
        return std::nullopt;
    }
    return firstCapture(productPath, url->path());
}

bool isDownloadArtifactURL(const URL& url) {
    const std::string path = text::lowercased(url.path());
    if (std::ranges::any_of(downloadExtensions, [&](std::string_view extension) {
            return path.ends_with(extension);
        })) {
        return true;
    }
    for (const URLQueryItem& item : url.queryItems()) {
        const std::string name = text::lowercased(item.name);
        if ((name == "extension" || name == "format" || name == "type") && item.value &&
            isDownloadExtension("." + text::lowercased(*item.value))) {
            return true;
        }
    }
    return false;
}

bool isAppcastURL(const URL& url) {
    if (isDownloadArtifactURL(url)) {
        return false;
    }
    const std::string path = text::lowercased(url.path());
    if (path.find("appcast") != std::string::npos || path.ends_with(".xml")) {
        return true;
    }
    return std::ranges::any_of(url.queryItems(), [](const URLQueryItem& item) {
        return text::lowercased(item.name).find("appcast") != std::string::npos ||
               (item.value && text::lowercased(*item.value).find("appcast") != std::string::npos);
    });
}

std::vector<std::string> urlPathPieces(const URL& url) {
    std::vector<std::string> pieces;
    for (std::string& piece : splitKeepingEmpty(url.path(), '/')) {
        if (!piece.empty()) {
            pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

UpdateSourceReferenceKind classifyUpdateSourceReference(std::string_view text) {
    if (appStoreIdentifier(text)) {
        return UpdateSourceReferenceKind::appStore;
    }
    if (gitHubRepositoryReference(text)) {
        return UpdateSourceReferenceKind::gitHubRepository;
    }
    const auto url = parseWebURL(text, httpsOnly());
    if (!url) {
        return UpdateSourceReferenceKind::notAWebURL;
    }
    if (isAppcastURL(*url)) {
        return UpdateSourceReferenceKind::appcast;
    }
    if (isDownloadArtifactURL(*url)) {
        return UpdateSourceReferenceKind::downloadArtifact;
    }
    return UpdateSourceReferenceKind::otherWebPage;
}

} // namespace veltrane
