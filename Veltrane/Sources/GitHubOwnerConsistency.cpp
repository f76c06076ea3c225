#include "Veltrane/Sources/GitHubOwnerConsistency.h"

#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr int httpsDefaultPort = 443;

const Regex& ownerPattern() {
    static const Regex pattern("^[A-Za-z0-9][A-Za-z0-9-]*$");
    return pattern;
}

std::vector<std::string> nonEmptyPathComponents(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return components;
}

bool ownersAgree(const std::string& appcastOwner, const std::vector<std::optional<URL>>& urls) {
    for (const auto& url : urls) {
        const auto owner = gitHubRepositoryOwner(url);
        if (owner && *owner != appcastOwner) {
            return false;
        }
    }
    return true;
}

// Decodes one UTF-8 sequence; none when the bytes there are not one.
std::optional<char32_t> codePointAt(std::string_view text, std::size_t offset,
                                    std::size_t& length) {
    length = text::validUTF8SequenceLength(text, offset);
    if (length == 0) {
        return std::nullopt;
    }
    const auto byte = [&](std::size_t index) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[offset + index]));
    };
    switch (length) {
    case 1:
        return byte(0);
    case 2:
        return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
        return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
        return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
               (byte(3) & 0x3F);
    }
}

bool isNumericPiece(std::string_view piece) {
    if (piece.empty()) {
        return false;
    }
    for (std::size_t offset = 0; offset < piece.size();) {
        std::size_t length = 0;
        const auto codePoint = codePointAt(piece, offset, length);
        if (!codePoint || !text::isNumberCharacter(*codePoint)) {
            return false;
        }
        offset += length;
    }
    return true;
}

} // namespace

std::optional<std::string> gitHubRepositoryOwner(const std::optional<URL>& url) {
    if (!url || !url->scheme() || text::lowercased(*url->scheme()) != "https" || url->user() ||
        url->password()) {
        return std::nullopt;
    }
    if (const auto port = url->port(); port && *port != httpsDefaultPort) {
        return std::nullopt;
    }
    const auto host = url->host();
    if (!host) {
        return std::nullopt;
    }
    const std::string loweredHost = text::lowercased(*host);
    const std::vector<std::string> components = nonEmptyPathComponents(url->path());
    std::optional<std::string> owner;
    if (loweredHost == gitHubWebHost || loweredHost == gitHubRawContentHost) {
        if (components.size() >= 2) {
            owner = components[0];
        }
    } else if (loweredHost == gitHubAPIHost) {
        if (components.size() >= 3 && components[0] == "repos") {
            owner = components[1];
        }
    }
    if (!owner || !ownerPattern().matches(*owner)) {
        return std::nullopt;
    }
    return text::lowercased(*owner);
}

bool itemGitHubOwnerIsConsistent(const AppInventoryItem& item) {
    const auto appcastOwner = gitHubRepositoryOwner(item.appcastURL);
    if (!appcastOwner) {
        return true;
    }
    std::vector<std::optional<URL>> urls;
    for (const auto& artifact : item.availableUpdateArtifacts) {
        urls.push_back(artifact.downloadURL);
    }
    urls.push_back(item.updateDownloadURL);
    urls.push_back(item.releaseNotesURL);
    return ownersAgree(*appcastOwner, urls);
}

bool catalogEntryGitHubOwnerIsConsistent(const CatalogEntry& entry,
                                         const std::optional<URL>& appcastURL) {
    const auto appcastOwner = gitHubRepositoryOwner(appcastURL);
    if (!appcastOwner) {
        return true;
    }
    std::vector<std::optional<URL>> urls;
    for (const auto& artifact : entry.updateArtifacts) {
        urls.push_back(artifact.downloadURL);
    }
    urls.push_back(entry.updateDownloadURL);
    if (entry.isGitHubReleaseSource) {
        urls.push_back(entry.releaseNotesURL);
        urls.push_back(entry.homepageURL);
    }
    return ownersAgree(*appcastOwner, urls);
}

std::optional<std::string> threePartNumericVersion(std::string_view text) {
    std::size_t pieces = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (++pieces > 3 || !isNumericPiece(piece)) {
            return std::nullopt;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (pieces != 3) {
        return std::nullopt;
    }
    return std::string(text);
}

} // namespace veltrane
