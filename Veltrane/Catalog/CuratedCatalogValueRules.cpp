#include "Veltrane/Catalog/CuratedCatalogValueRules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view sha256Prefix = "sha256:";
constexpr std::size_t sha256HexLength = 64;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::optional<std::string>
CuratedCatalog::normalizedDigest(std::optional<std::string_view> digest) {
    if (!digest) {
        return std::nullopt;
    }
    const std::string lowered = text::lowercased(text::trimmed(*digest));
    std::string value;
    value.reserve(lowered.size());
    for (std::size_t index = 0; index < lowered.size();) {
        if (std::string_view(lowered).substr(index).starts_with(sha256Prefix)) {
            index += sha256Prefix.size();
        } else {
            value.push_back(lowered[index++]);
        }
    }
    if (value.size() != sha256HexLength || !std::ranges::all_of(value, isHexDigit)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string>
CuratedCatalog::repositorySlug(const std::optional<CuratedCatalogUpdateSource>& source) {
    if (!source) {
        return std::nullopt;
    }
    const auto owner = trimmedNonBlank(source->owner);
    const auto repo = trimmedNonBlank(source->repo);
    if (!owner || !repo) {
        return std::nullopt;
    }
    return *owner + "/" + *repo;
}

bool isFileBotPackageURL(const URL& url, std::string_view version,
                         VeltraneArchitecture architecture,
                         const std::optional<std::string>& downloadHost) {
    if (!downloadHost || !isSecureWebURL(url) ||
        text::lowercased(url.host().value_or("")) != text::lowercased(*downloadHost) ||
        url.query() || url.fragment()) {
        return false;
    }
    const std::string_view suffix = architecture == VeltraneArchitecture::arm64 ? "arm64" : "x64";
    const std::string expected = "/filebot/FileBot_" + std::string(version) + "/FileBot_" +
                                 std::string(version) + "_" + std::string(suffix) + ".pkg";
    return url.path() == expected;
}

std::optional<std::string> bundleIdentifierOfBundle(const URL& bundleURL) {
    std::error_code error;
    if (!std::filesystem::exists(bundleURL.fileSystemPath(), error)) {
        return std::nullopt;
    }
    const auto info = readInfoDictionary(bundleURL);
    if (!info) {
        return std::nullopt;
    }
    if (const auto identifier = infoText(*info, "CFBundleIdentifier")) {
        return std::string(*identifier);
    }
    return std::nullopt;
}

} // namespace veltrane
