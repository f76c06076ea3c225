#include "Veltrane/Catalog/ReviewedGitHubReleaseAsset.h"

#include <cstdint>
#include <vector>

#include <unicode/utf8.h>

#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// owner, repository, "releases", then three more pieces.
constexpr std::size_t releaseAssetPathPieceCount = 6;

std::vector<std::string_view> nonEmptyPathPieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) {
            pieces.push_back(path.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return pieces;
}

// Whether the code point that starts at `offset` has a Unicode numeric type.
bool isNumberAt(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return false;
    }
    std::int32_t index = static_cast<std::int32_t>(offset);
    UChar32 codePoint = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), index,
            static_cast<std::int32_t>(text.size()), codePoint);
    return codePoint >= 0 && text::isNumberCharacter(static_cast<char32_t>(codePoint));
}

} // namespace

std::optional<std::string>
ReviewedGitHubReleaseAsset::releaseVersionIdentityFromTag(std::optional<std::string_view> tag) {
    if (!tag) {
        return std::nullopt;
    }
    std::string identity = text::trimmed(*tag);
    if (identity.empty()) {
        return std::nullopt;
    }
    if ((identity.front() == 'v' || identity.front() == 'V') && isNumberAt(identity, 1)) {
        identity.erase(0, 1);
    }
    return identity;
}

std::optional<ReviewedGitHubReleaseAsset> ReviewedGitHubReleaseAsset::fromURL(const URL& url) {
    if (!url.scheme() || text::lowercased(*url.scheme()) != "https") {
        return std::nullopt;
    }
    const auto host = url.host();
    if (!host || text::lowercased(*host) != gitHubWebHost) {
        return std::nullopt;
    }
    if (url.user() || url.password() || url.port() || url.query() || url.fragment()) {
        return std::nullopt;
    }
    const std::string path = url.path();
    const auto pieces = nonEmptyPathPieces(path);
    if (pieces.size() != releaseAssetPathPieceCount ||
        !text::equalsIgnoringCase(pieces[2], "releases")) {
        return std::nullopt;
    }
    ReviewedGitHubReleaseAsset asset;
    if (text::equalsIgnoringCase(pieces[3], "download")) {
        asset.usesLatestAlias = false;
        asset.releaseVersionIdentity = releaseVersionIdentityFromTag(pieces[4]);
    } else if (text::equalsIgnoringCase(pieces[3], "latest") &&
               text::equalsIgnoringCase(pieces[4], "download")) {
        asset.usesLatestAlias = true;
    } else {
        return std::nullopt;
    }
    if (pieces[5].empty() || (!asset.usesLatestAlias && !asset.releaseVersionIdentity)) {
        return std::nullopt;
    }
    asset.repository = text::lowercased(pieces[0]) + "/" + text::lowercased(pieces[1]);
    asset.name = std::string(pieces[5]);
    return asset;
}

} // namespace veltrane
