#include "Veltrane/Model/GitHubReleaseRules.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Services/CompressedTar.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Regex.h"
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

GitHubReleaseDownloadAsset decodeJSON(const JSONReader& reader,
                                      std::type_identity<GitHubReleaseDownloadAsset>) {
    return {
        .name = reader.field<std::string>("name"),
        .browserDownloadURL = reader.optionalField<URL>("browser_download_url"),
        .digest = reader.optionalField<std::string>("digest"),
    };
}

namespace {

constexpr std::array<std::string_view, 5> acceptedAssetExtensions = {"dmg", "zip", "7z", "pkg",
                                                                     "mpkg"};
constexpr std::array<std::string_view, 14> rejectingAssetWords = {
    "checksum", "checksums", "sha256", "sha-256", "signature", "source code", "symbols",
    "debug",    "windows",   "win32",  "win64",   "linux",     "ubuntu",      "debian"};
constexpr std::array<std::string_view, 5> macOSAssetWords = {"macos", "mac-os", "darwin", "osx",
                                                             "mac-"};

constexpr int ownArchitectureScore = 140;
constexpr int universalScore = 130;
constexpr int unspecifiedArchitectureScore = 40;
constexpr int missingMacOSWordPenalty = 40;
constexpr int publishedDigestBonus = 5;
constexpr int repositoryNameBonus = 40;

int assetTypeBonus(std::string_view extension) {
    if (extension == "dmg") {
        return 25;
    }
    if (extension == "pkg" || extension == "mpkg") {
        return 20;
    }
    if (extension == "zip") {
        return 15;
    }
    return 0;
}

const Regex& commandLineBuildPattern() {
    static const Regex pattern("(?:^|[-_.\\s])(?:cli|command[-_\\s]?line|headless)(?:$|[-_.\\s])");
    return pattern;
}

bool containsAny(std::string_view text, std::span<const std::string_view> words) {
    return std::ranges::any_of(words,
                               [&](std::string_view word) { return text.find(word) != text.npos; });
}

// The extension by the platform's rule: the text after the last "." of the last path component,
// none when that "." starts the component or ends it.
std::string_view pathExtensionOf(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view component = slash == name.npos ? name : name.substr(slash + 1);
    const std::size_t dot = component.rfind('.');
    if (dot == component.npos || dot == 0 || dot + 1 == component.size()) {
        return {};
    }
    return component.substr(dot + 1);
}

std::string_view deletingPathExtension(std::string_view name) {
    const std::string_view extension = pathExtensionOf(name);
    return extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
}

std::optional<int> architectureBaseScore(const AssetNameArchitectures& names,
                                         VeltraneArchitecture architecture) {
    if (names.namesUniversal) {
        return universalScore;
    }
    if (names.namesAppleSilicon != names.namesIntel) {
        const VeltraneArchitecture named =
            names.namesAppleSilicon ? VeltraneArchitecture::arm64 : VeltraneArchitecture::x86_64;
        if (architecture != named) {
            return std::nullopt;
        }
        return ownArchitectureScore;
    }
    return unspecifiedArchitectureScore;
}

} // namespace

std::optional<int> gitHubReleaseAssetScore(const GitHubReleaseDownloadAsset& asset,
                                           VeltraneArchitecture architecture,
                                           const std::optional<std::string>& repository) {
    if (!asset.browserDownloadURL || !isSecureWebURL(*asset.browserDownloadURL)) {
        return std::nullopt;
    }
    if (repository && !gitHubReleaseURLMatchesRepository(asset.browserDownloadURL, *repository)) {
        return std::nullopt;
    }
    const std::string lowerName = text::lowercased(asset.name);
    if (commandLineBuildPattern().matches(lowerName)) {
        return std::nullopt;
    }
    const std::string extension = text::lowercased(pathExtensionOf(asset.name));
    const bool isCompressedTar =
        isCompressedTarArchive(URL::fileURL(std::filesystem::path("/") / asset.name, false));
    if (!isCompressedTar &&
        std::ranges::find(acceptedAssetExtensions, extension) == acceptedAssetExtensions.end()) {
        return std::nullopt;
    }
    if (containsAny(lowerName, rejectingAssetWords)) {
        return std::nullopt;
    }
    const bool namesMacOS = containsAny(lowerName, macOSAssetWords);
    if (!namesMacOS && (isCompressedTar || extension == "7z")) {
        return std::nullopt;
    }
    const bool hasPublishedDigest = normalizedGitHubDigest(asset.digest).has_value();
    if (!namesMacOS && extension == "zip" && !(repository && hasPublishedDigest)) {
        return std::nullopt;
    }
    std::optional<int> score =
        architectureBaseScore(inferArchitectureFromAssetName(lowerName), architecture);
    if (!score) {
        return std::nullopt;
    }
    if (!namesMacOS) {
        *score -= missingMacOSWordPenalty;
    }
    *score += assetTypeBonus(extension);
    if (hasPublishedDigest) {
        *score += publishedDigestBonus;
    }
    return score;
}

std::string gitHubReleaseAssetStem(std::string_view name) {
    static const Regex versionToken("(?:^|[-_.])v?\\d+(?:\\.\\d+)*");
    static const Regex platformToken(
        "(?:^|[-_.])(?:macos|mac|darwin|osx|arm64|aarch64|x86_64|x64|intel|silicon|universal2?|"
        "apple[-_]silicon)(?=$|[-_.])");
    const std::string lowerName = text::lowercased(name);
    std::string stem = std::string(deletingPathExtension(lowerName));
    stem = versionToken.replacingMatches(stem, "");
    stem = platformToken.replacingMatches(stem, "");
    constexpr std::string_view trimmedCharacters = "-_. ";
    const std::size_t first = stem.find_first_not_of(trimmedCharacters);
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = stem.find_last_not_of(trimmedCharacters);
    return stem.substr(first, last - first + 1);
}

std::vector<GitHubReleaseDownloadAsset>
rankedGitHubReleaseAssets(const std::vector<GitHubReleaseDownloadAsset>& assets,
                          VeltraneArchitecture architecture,
                          const std::optional<std::string>& repository) {
    std::optional<std::string> repositoryName;
    if (repository && !repository->empty()) {
        const std::vector<std::string_view> pieces = nonEmptyPieces(*repository);
        if (!pieces.empty()) {
            repositoryName = text::lowercased(pieces.back());
        }
    }
    struct Scored {
        int score;
        const GitHubReleaseDownloadAsset* asset;
    };
    std::vector<Scored> scored;
    scored.reserve(assets.size());
    for (const GitHubReleaseDownloadAsset& asset : assets) {
        std::optional<int> score = gitHubReleaseAssetScore(asset, architecture, repository);
        if (!score) {
            continue;
        }
        if (repositoryName && gitHubReleaseAssetStem(asset.name) == *repositoryName) {
            *score += repositoryNameBonus;
        }
        scored.push_back({*score, &asset});
    }
    std::ranges::stable_sort(scored,
                             [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<GitHubReleaseDownloadAsset> ranked;
    ranked.reserve(scored.size());
    for (const Scored& entry : scored) {
        ranked.push_back(*entry.asset);
    }
    return ranked;
}

namespace {

UpdateArtifactArchitecture artifactArchitecture(const std::optional<URL>& downloadURL) {
    if (!downloadURL) {
        return UpdateArtifactArchitecture::unspecified;
    }
    const AssetNameArchitectures names =
        inferArchitectureFromAssetName(downloadURL->lastPathComponent());
    if (names.namesUniversal) {
        return UpdateArtifactArchitecture::universal;
    }
    if (names.namesAppleSilicon && !names.namesIntel) {
        return UpdateArtifactArchitecture::arm64;
    }
    if (names.namesIntel && !names.namesAppleSilicon) {
        return UpdateArtifactArchitecture::x86_64;
    }
    return UpdateArtifactArchitecture::unspecified;
}

} // namespace

UpdateArtifact makeGitHubReleaseArtifact(const GitHubReleaseDownloadAsset& asset,
                                         std::optional<std::string_view> version,
                                         std::optional<std::string_view> build,
                                         std::set<UpdateArtifactEvidence> baseEvidence) {
    std::optional<std::string> digest = normalizedGitHubDigest(asset.digest);
    if (digest) {
        baseEvidence.insert(UpdateArtifactEvidence::githubPublishedDigest);
    }
    UpdateArtifact artifact;
    artifact.architecture = artifactArchitecture(asset.browserDownloadURL);
    artifact.downloadURL = asset.browserDownloadURL;
    artifact.disposition =
        digest ? UpdateArtifactDisposition::reviewFirst : UpdateArtifactDisposition::informational;
    artifact.expectedSHA256 = std::move(digest);
    artifact.version = trimmedNonBlank(version);
    artifact.build = trimmedNonBlank(build);
    artifact.requiresAssistedInstall = true;
    artifact.isGitHubReleaseSource = true;
    artifact.evidence = std::move(baseEvidence);
    return artifact;
}

} // namespace veltrane
