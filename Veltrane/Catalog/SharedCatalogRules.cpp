#include "Veltrane/Catalog/SharedCatalogRules.h"

#include <algorithm>
#include <array>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool isTeamIdentifierCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Letters, marks and digits of any script, as the platform's alphanumeric set has them.
bool isUnicodeAlphanumeric(UChar32 c) {
    const auto mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// The release names Homebrew tags bottles with, by macOS major version (10 only with minor 15).
std::optional<std::string_view> homebrewReleaseName(int major, int minor) {
    static constexpr std::array<std::pair<int, std::string_view>, 7> names{{
        {11, "big_sur"},
        {12, "monterey"},
        {13, "ventura"},
        {14, "sonoma"},
        {15, "sequoia"},
        {26, "tahoe"},
        {27, "golden_gate"},
    }};
    if (major == 10) {
        return minor == 15 ? std::optional<std::string_view>("catalina") : std::nullopt;
    }
    for (const auto& [version, name] : names) {
        if (version == major) {
            return name;
        }
    }
    return std::nullopt;
}

bool endsWithApp(std::string_view name) {
    return name.ends_with(".app");
}

std::filesystem::path homebrewArtifactPath(const std::string& text,
                                           const std::filesystem::path& homeFolder) {
    if (text == "~") {
        return homeFolder;
    }
    if (text.starts_with("~/")) {
        return homeFolder / text.substr(2);
    }
    if (text.starts_with("/")) {
        return text;
    }
    return std::filesystem::path("/Applications") / text;
}

URL homebrewArtifactLocation(const std::string& text, const std::filesystem::path& homeFolder) {
    return URL::fileURL(homebrewArtifactPath(text, homeFolder), endsWithApp(text));
}

} // namespace

std::optional<std::string> normalizedTeamIdentifier(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    // Upper-casing comes first and is Unicode-wide, so a lower-case letter typed anywhere still
    // counts; only the result must be plain ASCII.
    std::string value = text::uppercased(text::trimmed(*text));
    if (value.size() != teamIdentifierLength ||
        !std::ranges::all_of(value, isTeamIdentifierCharacter)) {
        return std::nullopt;
    }
    return value;
}

int compareVersionComponents(const std::vector<long long>& lhs, const std::vector<long long>& rhs) {
    const std::size_t count = std::max(lhs.size(), rhs.size());
    for (std::size_t index = 0; index < count; ++index) {
        const long long left = index < lhs.size() ? lhs[index] : 0;
        const long long right = index < rhs.size() ? rhs[index] : 0;
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
    return 0;
}

std::optional<std::string> homebrewBottleTag(VeltraneArchitecture architecture, int majorVersion,
                                             int minorVersion) {
    const auto name = homebrewReleaseName(majorVersion, minorVersion);
    if (!name) {
        return std::nullopt;
    }
    switch (architecture) {
    case VeltraneArchitecture::arm64:
        return "arm64_" + std::string(*name);
    case VeltraneArchitecture::x86_64:
        return std::string(*name);
    case VeltraneArchitecture::unknown:
        break;
    }
    return std::nullopt;
}

std::optional<std::string> normalizedNameKey(std::string_view input) {
    const std::string lowered = text::lowercased(text::trimmed(input));
    std::string key;
    key.reserve(lowered.size());
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(lowered.size());
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(lowered.data(), offset, length, c);
        if (c >= 0 && isUnicodeAlphanumeric(c)) {
            key.append(lowered, static_cast<std::size_t>(start),
                       static_cast<std::size_t>(offset - start));
        }
    }
    if (key.empty()) {
        return std::nullopt;
    }
    return key;
}

std::vector<URL> homebrewArtifactApplicationURLs(const std::vector<std::string>& appNames,
                                                 const std::optional<std::string>& target,
                                                 const std::filesystem::path& homeFolder) {
    std::vector<URL> urls;
    const bool targetIsApplication = target && endsWithApp(*target);
    if (targetIsApplication) {
        urls.push_back(homebrewArtifactLocation(*target, homeFolder));
    }
    for (const std::string& name : appNames) {
        if (!endsWithApp(name)) {
            continue;
        }
        if (name.starts_with("/") || name.starts_with("~")) {
            urls.push_back(homebrewArtifactLocation(name, homeFolder));
        } else if (!target || targetIsApplication) {
            urls.push_back(URL::fileURL(std::filesystem::path("/Applications") / name, true));
        } else {
            urls.push_back(URL::fileURL(homebrewArtifactPath(*target, homeFolder) / name, true));
        }
    }
    return urls;
}

std::vector<std::string>
lowercasedMatches(const std::vector<std::string>& strings,
                  const std::set<std::string, std::less<>>& lowercasedSet) {
    std::vector<std::string> matches;
    for (const std::string& value : strings) {
        if (lowercasedSet.contains(text::lowercased(value))) {
            matches.push_back(value);
        }
    }
    return matches;
}

std::map<std::string, std::vector<URL>> groupedByPath(const std::vector<URL>& urls) {
    std::map<std::string, std::vector<URL>> groups;
    for (const URL& url : urls) {
        groups[url.path()].push_back(url);
    }
    return groups;
}

std::map<std::string, std::vector<std::string>>
groupedByValue(const std::vector<std::string>& strings) {
    std::map<std::string, std::vector<std::string>> groups;
    for (const std::string& value : strings) {
        groups[value].push_back(value);
    }
    return groups;
}

} // namespace veltrane
