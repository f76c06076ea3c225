#include "Veltrane/Catalog/InstallomatorCatalogResolver.h"

#include <vector>

#include <unicode/utf8.h>

#include "Veltrane/Catalog/AppcastCatalogResolver.h"
#include "Veltrane/Catalog/CatalogResolverText.h"
#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Sources/GitHubOwnerConsistency.h"
#include "Veltrane/Sources/SparkleAppcastParser.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// A longer starts-with prefix is not a version prefix.
constexpr std::size_t maximumVersionPrefixCharacters = 64;

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        result.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return result;
        }
        start = end + 1;
    }
}

// Trims blanks and tabs but keeps line breaks, as the version-prefix search reads its lines.
std::string_view trimmedOfBlanks(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

std::optional<URL> labelAddress(const CuratedCatalogUpdateSource& source) {
    if (source.url) {
        return source.url;
    }
    const auto name =
        firstTrimmedNonEmpty({source.label, source.packageName, source.projectName, source.repo});
    static const Regex labelName("^[A-Za-z0-9._-]+$");
    if (!name || !labelName.matches(*name)) {
        return std::nullopt;
    }
    return URL::fromString("https://" + std::string(gitHubRawContentHost) +
                           std::string(installomatorLabelPath) + *name + ".sh");
}

} // namespace

bool isLiteralShellValue(std::string_view value) {
    return !value.empty() && value.find_first_of("$`\\") == std::string_view::npos;
}

std::optional<std::string> installomatorLiteralValue(std::string_view rightHandSide) {
    const std::string trimmedText = text::trimmed(rightHandSide);
    if (trimmedText.empty()) {
        return std::nullopt;
    }
    std::string value;
    const char first = trimmedText.front();
    if (first == '"' || first == '\'') {
        const std::size_t closing = trimmedText.find(first, 1);
        if (closing == std::string::npos) {
            return std::nullopt;
        }
        value = trimmedText.substr(1, closing - 1);
    } else {
        std::int32_t offset = 0;
        const auto length = static_cast<std::int32_t>(trimmedText.size());
        while (offset < length) {
            const std::int32_t start = offset;
            UChar32 character = 0;
            U8_NEXT(reinterpret_cast<const std::uint8_t*>(trimmedText.data()), offset, length,
                    character);
            if (character == ';' || character == '#' ||
                (character >= 0 && text::isWhitespaceOrNewline(static_cast<char32_t>(character)))) {
                value = trimmedText.substr(0, static_cast<std::size_t>(start));
                break;
            }
            if (offset == length) {
                value = trimmedText;
            }
        }
    }
    if (!isLiteralShellValue(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> shellAssignmentValue(std::string_view name, std::string_view label) {
    const std::string prefix = std::string(name) + "=";
    for (const std::string_view line : lines(label)) {
        const std::string trimmedLine = text::trimmed(line);
        if (!trimmedLine.starts_with(prefix)) {
            continue;
        }
        if (auto value =
                installomatorLiteralValue(std::string_view(trimmedLine).substr(prefix.size()))) {
            return value;
        }
    }
    return std::nullopt;
}

bool installomatorVariableFeedsXPath(std::string_view variable, std::string_view label) {
    const std::string reference = "$" + std::string(variable);
    for (const std::string_view line : lines(label)) {
        const bool assigns = line.find("appNewVersion=") != std::string_view::npos ||
                             line.find("downloadURL=") != std::string_view::npos;
        if (assigns && line.find(reference) != std::string_view::npos &&
            line.find("xpath") != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::optional<URL> firstQuotedWebURL(std::string_view line) {
    static const Regex quoted(R"(['"](https?://[^'"]+)['"])");
    const auto match = quoted.firstMatch(line);
    if (!match) {
        return std::nullopt;
    }
    return URL::fromString(match->group(line, 1));
}

std::optional<URL> installomatorCurlFeedURL(std::string_view label) {
    static const Regex curlAssignment(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)=\$\(\s*curl\b.*\)\s*$)");
    for (const std::string_view line : lines(label)) {
        const auto match = curlAssignment.firstMatch(line);
        if (!match || !installomatorVariableFeedsXPath(match->group(line, 1), label)) {
            continue;
        }
        if (auto url = firstQuotedWebURL(line)) {
            return url;
        }
    }
    return std::nullopt;
}

std::optional<std::string> installomatorVersionPrefix(std::string_view label) {
    static const Regex startsWith(R"(starts-with\(\s*\.\s*,\s*['"]([^'"\r\n]+)['"]\s*\))");
    for (const std::string_view line : lines(label)) {
        if (!trimmedOfBlanks(line).starts_with("appNewVersion=")) {
            continue;
        }
        const auto match = startsWith.firstMatch(line);
        if (!match) {
            continue;
        }
        std::string prefix = text::trimmed(match->group(line, 1));
        if (!prefix.empty() && text::graphemeCount(prefix) <= maximumVersionPrefixCharacters) {
            return prefix;
        }
    }
    return std::nullopt;
}

std::optional<ResolvedCatalogMetadata>
resolveInstallomatorLabel(const CuratedCatalogUpdateSource& source,
                          const CatalogMetadataFetch& fetch, std::stop_token stop) {
    const auto address = labelAddress(source);
    if (!address) {
        return std::nullopt;
    }
    const Data body = fetch(*address, stop);
    const std::string_view label(reinterpret_cast<const char*>(body.data()), body.size());
    if (!text::isValidUTF8(label)) {
        return std::nullopt;
    }

    ResolvedCatalogMetadata metadata;
    metadata.latestVersion = shellAssignmentValue("appNewVersion", label);
    if (const auto download = shellAssignmentValue("downloadURL", label)) {
        metadata.downloadURL = URL::fromString(*download);
    }
    if (metadata.latestVersion && metadata.downloadURL) {
        return metadata;
    }

    if (const auto feedURL = installomatorCurlFeedURL(label)) {
        const Data feedBody = fetch(*feedURL, stop);
        const SparkleAppcastFeed feed = SparkleAppcastParser().parse(feedBody, feedURL);
        const auto chosen =
            newestAppcastItemWithVersionPrefix(feed.items, installomatorVersionPrefix(label));
        if (chosen) {
            if (!metadata.latestVersion) {
                metadata.latestVersion = appcastItemDisplayVersion(*chosen);
            }
            if (!chosen->version.empty()) {
                metadata.latestBuild = chosen->version;
            }
            if (!metadata.downloadURL) {
                metadata.downloadURL = chosen->downloadURL;
            }
            metadata.releaseNotesURL = chosen->releaseNotesURL;
            metadata.releaseNotesSummary =
                ReleaseNotesMarkdown::plainText(chosen->releaseNotesSummary);
        }
    }
    if (!metadata.latestVersion && !metadata.downloadURL) {
        return std::nullopt;
    }
    return metadata;
}

} // namespace veltrane
