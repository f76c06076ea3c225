#include "Veltrane/Vendors/ApplicationBundleReadings.h"

#include <algorithm>
#include <set>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Services/BoundedFileReading.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// At most this many bytes after a marker hold the version and its terminating zero byte.
constexpr std::size_t pageEditVersionWindow = 32;

const Regex& pageEditVersionPattern() {
    static const Regex pattern(R"(^[0-9]+\.[0-9]+\.[0-9]+$)");
    return pattern;
}

const Regex& rGuiVersionPattern() {
    static const Regex pattern(R"((?<=^R )[0-9]+\.[0-9]+\.[0-9]+(?= GUI ))");
    return pattern;
}

} // namespace

std::optional<std::string> privilegedHelperRestartNote(const AppInventoryItem& item) {
    if (item.isRunning) {
        return std::nullopt;
    }
    const auto info = readInfoDictionary(URL::fileURL(item.path, true));
    if (!info) {
        return std::nullopt;
    }
    const auto helpers = info->find("SMPrivilegedExecutables");
    const auto* dictionary = helpers == info->end() ? nullptr : helpers->second.asDictionary();
    if (dictionary == nullptr || dictionary->empty() ||
        !std::all_of(dictionary->begin(), dictionary->end(),
                     [](const auto& entry) { return entry.second.isText(); })) {
        return std::nullopt;
    }
    return "Open " + item.name +
           " when convenient so it can check and restart its helper if needed.";
}

const PageEditRecognition& pageEditRecognition() {
    static const PageEditRecognition recognition{};
    return recognition;
}

std::string PageEditRecognition::versionMarker() const {
    std::string marker;
    marker += '\0';
    marker += "sigil-ebook";
    marker += '\0';
    marker += organisationDomain;
    marker += '\0';
    marker += "pageedit";
    marker += '\0';
    return marker;
}

std::optional<std::string> readPageEditVersion(const URL& bundleURL,
                                               const PropertyListValue::Dictionary& info,
                                               const std::optional<std::string>& teamIdentifier,
                                               const PageEditRecognition& recognition) {
    if (!recognition.isConfigured() ||
        infoText(info, "CFBundleIdentifier") != pageEditBundleIdentifier ||
        infoText(info, "CFBundleExecutable") != pageEditExecutableName || !teamIdentifier ||
        *teamIdentifier != recognition.publisherTeamIdentifier) {
        return std::nullopt;
    }
    const URL candidate = bundleURL.appendingPathComponent("Contents/MacOS", true)
                              .appendingPathComponent(pageEditExecutableName);
    if (!isResolvedLocationInsideBundle(candidate, bundleURL)) {
        return std::nullopt;
    }
    Data bytes;
    try {
        bytes = readBoundedFileData(
            URL::fileURL(resolvedStandardizedPath(candidate.fileSystemPath()), false),
            pageEditExecutableReadLimit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string marker = recognition.versionMarker();
    const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::set<std::string> versions;
    std::size_t searchFrom = 0;
    while (true) {
        const std::size_t found = contents.find(marker, searchFrom);
        if (found == std::string_view::npos) {
            break;
        }
        const std::string_view window =
            contents.substr(found + marker.size(), pageEditVersionWindow);
        const std::size_t zero = window.find('\0');
        if (zero == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view version = window.substr(0, zero);
        if (!text::isValidUTF8(version) || !pageEditVersionPattern().matches(version)) {
            return std::nullopt;
        }
        versions.emplace(version);
        searchFrom = found + marker.size() + zero + 1;
    }
    if (versions.size() != 1) {
        return std::nullopt;
    }
    return *versions.begin();
}

std::optional<std::string> readRGuiVersion(const PropertyListValue::Dictionary& info) {
    if (infoText(info, "CFBundleIdentifier") != rGuiBundleIdentifier ||
        infoText(info, "CFBundleExecutable") != rGuiExecutableName) {
        return std::nullopt;
    }
    const auto shortVersion = infoText(info, "CFBundleShortVersionString");
    if (!shortVersion) {
        return std::nullopt;
    }
    const auto match = rGuiVersionPattern().firstMatch(*shortVersion);
    if (!match) {
        return std::nullopt;
    }
    return std::string(match->group(*shortVersion, 0));
}

} // namespace veltrane
