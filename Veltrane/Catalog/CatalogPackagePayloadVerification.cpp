#include "Veltrane/Catalog/CatalogPackagePayloadVerification.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

constexpr std::size_t sha256HexDigitCount = 64;

// A hexadecimal digit as the platform's character classes see it: the ASCII digits and letters
// a-f in either case, and their full-width forms.
bool isHexDigitCodePoint(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F') ||
           (c >= U'\uFF10' && c <= U'\uFF19') || (c >= U'\uFF21' && c <= U'\uFF26') ||
           (c >= U'\uFF41' && c <= U'\uFF46');
}

std::optional<char32_t> decodeCodePoint(std::string_view text, std::size_t offset,
                                        std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    switch (length) {
    case 1:
        return byte(0);
    case 2:
        return static_cast<char32_t>(((byte(0) & 0x1FU) << 6U) | (byte(1) & 0x3FU));
    case 3:
        return static_cast<char32_t>(((byte(0) & 0x0FU) << 12U) | ((byte(1) & 0x3FU) << 6U) |
                                     (byte(2) & 0x3FU));
    case 4:
        return static_cast<char32_t>(((byte(0) & 0x07U) << 18U) | ((byte(1) & 0x3FU) << 12U) |
                                     ((byte(2) & 0x3FU) << 6U) | (byte(3) & 0x3FU));
    default:
        return std::nullopt;
    }
}

bool isHexDigest(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t length = text::validUTF8SequenceLength(text, offset);
        const auto codePoint = decodeCodePoint(text, offset, length);
        if (!codePoint || !isHexDigitCodePoint(*codePoint)) {
            return false;
        }
        offset += length;
        ++count;
    }
    return count == sha256HexDigitCount;
}

// A relative path of plain names: no leading "/", no empty, "." or ".." step.
bool isPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('/', start);
        const std::string_view piece = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (piece.empty() || piece == "." || piece == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

std::optional<Date> parsedCheckTime(std::string_view text) {
    if (auto date = parseISO8601(text, true)) {
        return date;
    }
    return parseISO8601(text, false);
}

bool isFreshlyChecked(std::string_view checkedAt, Date now) {
    const auto checked = parsedCheckTime(checkedAt);
    if (!checked) {
        return false;
    }
    const double age = std::chrono::duration<double>(now - *checked).count();
    return age >= -packagePayloadMaximumFutureSkewSeconds && age <= packagePayloadMaximumAgeSeconds;
}

bool isWellFormed(const CatalogPackagePayload& payload, Date now) {
    if (payload.schemaVersion != 1 || payload.versionAxis != "bundle") {
        return false;
    }
    if (payload.version.empty() || payload.build.empty() || payload.packageIdentifier.empty() ||
        payload.payloadPath.empty()) {
        return false;
    }
    if (!isPlainRelativePath(payload.payloadPath) || !isHexDigest(payload.artifactSHA256)) {
        return false;
    }
    const auto artifactURL = URL::fromString(payload.artifactURL);
    if (!artifactURL || !isSecureWebURL(*artifactURL)) {
        return false;
    }
    return isFreshlyChecked(payload.checkedAt, now);
}

// The installed path must be reached directly: a standardised path or one that passes through a
// symbolic link is another place than the one the record vouches for.
bool isInstalledAt(const URL& bundleURL, const std::string& installedPath) {
    if (bundleURL.standardized().path() != installedPath) {
        return false;
    }
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(bundleURL.path(), error);
    if (error) {
        return false;
    }
    std::string resolvedPath = resolved.string();
    if (resolvedPath.size() > 1 && resolvedPath.back() == '/') {
        resolvedPath.pop_back();
    }
    return resolvedPath == installedPath;
}

bool publisherAuthorityHolds(const CatalogPackagePayload& payload,
                             const AudioPluginVariant& variant) {
    if (payload.publisherAuthority == "apple") {
        return payload.packageReceiptIdentifier && !payload.teamIdentifier &&
               variant.isAppleSoftware;
    }
    if (payload.publisherAuthority == "developer_id") {
        return payload.teamIdentifier && variant.teamIdentifier &&
               *payload.teamIdentifier == *variant.teamIdentifier;
    }
    return false;
}

// The receipts named in the tool's answer for `path`; none when the answer is not one.
std::optional<std::vector<std::string>> receiptsInAnswer(const ProcessCommandResult& result,
                                                         const std::string& path,
                                                         const std::stop_token* stop) {
    if (result.terminationStatus != 0 ||
        result.standardOutput.size() > packageReceiptQueryMaximumOutputBytes) {
        return std::nullopt;
    }
    PropertyListValue::Dictionary answer;
    try {
        answer = PropertyListValue::parseDictionary(result.standardOutput);
    } catch (const PropertyListError&) {
        return std::nullopt;
    }
    const auto pathValue = answer.find("path");
    if (pathValue == answer.end() || pathValue->second.asText() == nullptr ||
        *pathValue->second.asText() != path) {
        return std::nullopt;
    }
    const auto pathInfo = answer.find("path-info");
    if (pathInfo == answer.end() || pathInfo->second.asArray() == nullptr) {
        return std::nullopt;
    }
    const auto& elements = *pathInfo->second.asArray();
    if (!std::all_of(elements.begin(), elements.end(),
                     [](const PropertyListValue& element) { return element.isDictionary(); })) {
        return std::nullopt;
    }
    if (stop != nullptr) {
        throwIfStopRequested(*stop);
    }
    std::vector<std::string> identifiers;
    for (const auto& element : elements) {
        const auto& info = *element.asDictionary();
        const auto identifier = info.find("pkgid");
        if (identifier != info.end() && identifier->second.asText() != nullptr) {
            identifiers.push_back(*identifier->second.asText());
        }
    }
    std::sort(identifiers.begin(), identifiers.end());
    identifiers.erase(std::unique(identifiers.begin(), identifiers.end()), identifiers.end());
    return identifiers;
}

std::vector<std::string> answerOrEmpty(std::optional<std::vector<std::string>> identifiers) {
    return identifiers ? std::move(*identifiers) : std::vector<std::string>{};
}

} // namespace

bool matchesInstalledVariant(const CatalogPackagePayload& payload,
                             const AudioPluginVariant& variant, Date now) {
    if (!isWellFormed(payload, now) || variant.bundleIdentifier != payload.bundleIdentifier) {
        return false;
    }
    if (!isInstalledAt(variant.url, payload.installedPath)) {
        return false;
    }
    if (variant.version == "Unknown" || variant.build.empty()) {
        return false;
    }
    if (payload.packageReceiptIdentifier &&
        std::find(variant.packageReceiptIdentifiers.begin(),
                  variant.packageReceiptIdentifiers.end(),
                  *payload.packageReceiptIdentifier) == variant.packageReceiptIdentifiers.end()) {
        return false;
    }
    return publisherAuthorityHolds(payload, variant);
}

bool matchesCatalogEntry(const CatalogPackagePayload& payload, const CatalogEntry& entry) {
    if (entry.latestVersion != payload.version || entry.latestBuild != payload.build) {
        return false;
    }
    if (entry.expectedTeamIdentifier != payload.teamIdentifier) {
        return false;
    }
    if (!entry.minimumConfidence) {
        return true;
    }
    return entry.catalogConfidence.value_or(-1) >= *entry.minimumConfidence;
}

std::vector<std::string> packageReceiptIdentifiers(ProcessCommand& runner, const URL& installedURL,
                                                   const URL& packageUtilityURL) {
    const std::string path = installedURL.path();
    ProcessCommandSynchronousRequest request(packageUtilityURL, {"--file-info-plist", path});
    request.timeout = packageReceiptQueryTimeoutSeconds;
    // The runner's standard capture limits; the answer itself is held to 1 MiB when it is read.
    request.outputPolicy = ProcessCommandOutputPolicy::standard();
    try {
        return answerOrEmpty(receiptsInAnswer(runner.runSynchronously(request), path, nullptr));
    } catch (const Error&) {
        // The runner has logged the failed run; an unanswered query means "no receipts known".
        return {};
    }
}

std::vector<std::string> loadPackageReceiptIdentifiers(ProcessCommand& runner,
                                                       const URL& installedURL,
                                                       std::stop_token stop,
                                                       const URL& packageUtilityURL) {
    throwIfStopRequested(stop);
    const std::string path = installedURL.path();
    ProcessCommandRequest request(packageUtilityURL, {"--file-info-plist", path});
    request.timeout = packageReceiptQueryTimeoutSeconds;
    // The runner's standard capture limits; the answer itself is held to 1 MiB when it is read.
    request.outputPolicy = ProcessCommandOutputPolicy::standard();
    std::optional<std::vector<std::string>> identifiers;
    try {
        identifiers = receiptsInAnswer(runner.run(request, stop), path, &stop);
    } catch (const CancellationError&) {
        throw;
    } catch (const Error&) {
        identifiers.reset();
    }
    if (!identifiers) {
        throwIfStopRequested(stop);
    }
    return answerOrEmpty(std::move(identifiers));
}

} // namespace veltrane
