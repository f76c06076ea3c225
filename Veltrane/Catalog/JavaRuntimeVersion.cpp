#include "Veltrane/Catalog/JavaRuntimeVersion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Veltrane/Catalog/NestedInventoryRules.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

// ASCII digits only and no overflow: a digit of another script or a number past 64 bits is no
// version number.
std::optional<std::uint64_t> decimalUInt64(std::string_view digits) {
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

ComparisonResult ordering(bool ascending) {
    return ascending ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
}

bool isNumericPrerelease(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<ComparisonResult> comparePrereleases(const std::optional<std::string>& a,
                                                   const std::optional<std::string>& b) {
    if (!a && !b) {
        return std::nullopt;
    }
    if (!a || !b) {
        // The pre-release comes before its release.
        return ordering(a.has_value());
    }
    if (*a == *b) {
        return std::nullopt;
    }
    const bool aNumeric = isNumericPrerelease(*a);
    const bool bNumeric = isNumericPrerelease(*b);
    if (aNumeric != bNumeric) {
        return ordering(aNumeric);
    }
    std::string_view left = *a;
    std::string_view right = *b;
    if (aNumeric) {
        // Compared as numbers of any length: without leading zeros the shorter digit text is the
        // smaller number.
        left.remove_prefix(std::min(left.find_first_not_of('0'), left.size()));
        right.remove_prefix(std::min(right.find_first_not_of('0'), right.size()));
        if (left.size() != right.size()) {
            return ordering(left.size() < right.size());
        }
    }
    const int byCode = left.compare(right);
    if (byCode == 0) {
        return std::nullopt;
    }
    return ordering(byCode < 0);
}

// The value of the only line "KEY=..." of the release file, when it is quoted.
std::optional<std::string> quotedReleaseValue(std::string_view fileText, std::string_view key) {
    const std::string prefix = std::string(key) + "=";
    std::optional<std::string_view> selected;
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= fileText.size()) {
        const std::size_t end = std::min(fileText.find('\n', start), fileText.size());
        const std::string_view line = fileText.substr(start, end - start);
        if (line.starts_with(prefix)) {
            ++count;
            selected = line.substr(prefix.size());
        }
        start = end + 1;
    }
    if (count != 1) {
        return std::nullopt;
    }
    const std::string value = text::trimmed(*selected);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return std::nullopt;
    }
    return value.substr(1, value.size() - 2);
}

std::optional<std::string> readReleaseFile(const URL& bundleURL) {
    if (!bundleURL.isFileURL()) {
        return std::nullopt;
    }
    const std::filesystem::path file =
        (bundleURL.fileSystemPath() / "Contents" / "Home" / "release").lexically_normal();
    // A release file reached through a symbolic link anywhere on its path could describe some
    // other runtime, so it is not read.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(file, error);
    if (error || resolved != file) {
        return std::nullopt;
    }
    try {
        std::string fileText =
            stringFromData(readFileBounded(file, JavaRuntimeVersion::maximumReleaseFileSize));
        if (!text::isValidUTF8(fileText)) {
            return std::nullopt;
        }
        return fileText;
    } catch (const FileIOError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<JavaRuntimeVersion> JavaRuntimeVersion::parse(std::string_view text) {
    // Any text past the limit in bytes but not in characters holds a non-ASCII character, which
    // the form refuses anyway.
    if (text.size() > maximumTextLength) {
        return std::nullopt;
    }
    static const Regex form(
        R"(^(\d+(?:\.\d+)*)(?:-([A-Za-z0-9.]+))?(?:\+(\d+)(?:-[A-Za-z0-9.-]+)?)?$)");
    const auto match = form.firstMatch(text);
    // "$" also matches before a final line break; the whole text must be the version.
    if (!match || match->range().length != text.size()) {
        return std::nullopt;
    }

    JavaRuntimeVersion version;
    const std::string_view coreText = match->group(text, 1);
    std::size_t start = 0;
    while (start <= coreText.size()) {
        const std::size_t end = std::min(coreText.find('.', start), coreText.size());
        const std::string_view piece = coreText.substr(start, end - start);
        if (!piece.empty()) {
            const auto value = decimalUInt64(piece);
            if (!value) {
                return std::nullopt;
            }
            version.core.push_back(*value);
        }
        start = end + 1;
    }
    if (version.core.empty()) {
        return std::nullopt;
    }
    while (version.core.size() > 1 && version.core.back() == 0) {
        version.core.pop_back();
    }
    if (match->groups.at(2)) {
        version.prerelease = std::string(match->group(text, 2));
    }
    if (match->groups.at(3)) {
        version.build = decimalUInt64(match->group(text, 3));
        if (!version.build) {
            return std::nullopt;
        }
    }
    return version;
}

ComparisonResult JavaRuntimeVersion::compare(const JavaRuntimeVersion& other) const {
    const std::size_t length = std::max(core.size(), other.core.size());
    for (std::size_t index = 0; index < length; ++index) {
        const std::uint64_t mine = index < core.size() ? core[index] : 0;
        const std::uint64_t theirs = index < other.core.size() ? other.core[index] : 0;
        if (mine != theirs) {
            return ordering(mine < theirs);
        }
    }
    if (const auto byPrerelease = comparePrereleases(prerelease, other.prerelease)) {
        return *byPrerelease;
    }
    if (!build || !other.build || *build == *other.build) {
        return ComparisonResult::orderedSame;
    }
    return ordering(*build < *other.build);
}

std::string JavaRuntimeVersion::releaseFileVersion(std::string_view versionText,
                                                   const URL& bundleURL) {
    const auto given = parse(versionText);
    if (!given) {
        return std::string(versionText);
    }
    const auto fileText = readReleaseFile(bundleURL);
    if (!fileText) {
        return std::string(versionText);
    }
    static constexpr std::array<std::string_view, 2> keys = {"JAVA_RUNTIME_VERSION",
                                                             "JAVA_VERSION"};
    for (const std::string_view key : keys) {
        const auto value = quotedReleaseValue(*fileText, key);
        if (!value) {
            continue;
        }
        auto normalized = normalizeJavaVersionString(*value);
        if (!normalized) {
            continue;
        }
        const auto recorded = parse(*normalized);
        // The build is not compared: the release file may add the one the bundle leaves out.
        if (recorded && recorded->core == given->core &&
            recorded->prerelease == given->prerelease) {
            return std::move(*normalized);
        }
    }
    return std::string(versionText);
}

std::optional<std::string> normalizeJavaVersionString(std::string_view text) {
    if (isValidCatalogVersionString(text) && !text.starts_with("1.8.")) {
        return std::string(text);
    }
    // Java 8 wrote its updates as "1.8.0_<update>" with an optional "-b<build>". ASCII digits
    // only: the result must itself be a catalog version.
    static const Regex legacyUpdate(R"(^1\.8\.0_([0-9]+)(?:-b([0-9]+))?$)");
    const auto match = legacyUpdate.firstMatch(text);
    if (!match || match->range().length != text.size()) {
        return std::nullopt;
    }
    std::string normalized = "8.0." + std::string(match->group(text, 1));
    if (match->groups.at(2)) {
        normalized += "+" + std::string(match->group(text, 2));
    }
    return normalized;
}

} // namespace veltrane
