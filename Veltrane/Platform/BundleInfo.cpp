#include "Veltrane/Platform/BundleInfo.h"

#include <string>
#include <system_error>
#include <vector>

#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

namespace fs = std::filesystem;

// An Info.plist is small; a larger file is not one we read into memory.
constexpr std::size_t maximumInfoPlistBytes = 16 * 1024 * 1024;

constexpr std::string_view infoPlistName = "Info.plist";

bool existsFollowingLinks(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) && !error;
}

// The wrapper folder's one visible "*.app" child with an Info.plist inside the bundle.
std::optional<URL> soleWrappedInfoPlist(const URL& wrapperFolder,
                                        const std::function<bool(const URL&)>& isInsideBundle) {
    std::error_code error;
    fs::directory_iterator children(wrapperFolder.fileSystemPath(), error);
    if (error) {
        return std::nullopt;
    }
    std::vector<URL> found;
    for (const fs::directory_iterator end; children != end; children.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        const std::string name = children->path().filename().string();
        if (name.starts_with(".")) {
            continue;
        }
        const URL child = wrapperFolder.appendingPathComponent(name, true);
        if (text::lowercased(child.pathExtension()) != "app") {
            continue;
        }
        const URL infoPlist = child.appendingPathComponent(infoPlistName);
        if (existsFollowingLinks(infoPlist.fileSystemPath()) && isInsideBundle(infoPlist)) {
            found.push_back(infoPlist);
        }
    }
    if (error || found.size() != 1) {
        return std::nullopt;
    }
    return found.front();
}

} // namespace

fs::path resolvedStandardizedPath(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) {
        resolved = path.lexically_normal();
    }
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool isResolvedLocationInsideBundle(const URL& location, const URL& bundleURL) {
    const std::string bundle = resolvedStandardizedPath(bundleURL.fileSystemPath()).string();
    const std::string candidate = resolvedStandardizedPath(location.fileSystemPath()).string();
    const std::string prefix = bundle == "/" ? bundle : bundle + "/";
    return candidate.size() > prefix.size() && candidate.starts_with(prefix);
}

std::optional<std::string_view> infoText(const PropertyListValue::Dictionary& info,
                                         std::string_view key) {
    const auto it = info.find(key);
    if (it == info.end()) {
        return std::nullopt;
    }
    const std::string* text = it->second.asText();
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string_view(*text);
}

std::optional<URL> resolveWrappedApplicationBundle(const URL& bundleURL) {
    return resolveWrappedApplicationBundle(bundleURL, [&bundleURL](const URL& location) {
        return isResolvedLocationInsideBundle(location, bundleURL);
    });
}

std::optional<URL>
resolveWrappedApplicationBundle(const URL& bundleURL,
                                const std::function<bool(const URL&)>& isInsideBundle) {
    const URL candidates[] = {
        bundleURL.appendingPathComponent("Contents", true).appendingPathComponent(infoPlistName),
        bundleURL.appendingPathComponent("WrappedBundle", true)
            .appendingPathComponent(infoPlistName),
        bundleURL.appendingPathComponent("Contents", true)
            .appendingPathComponent("WrappedBundle", true)
            .appendingPathComponent(infoPlistName),
    };
    for (const URL& candidate : candidates) {
        if (existsFollowingLinks(candidate.fileSystemPath()) && isInsideBundle(candidate)) {
            return candidate;
        }
    }
    const URL wrappers[] = {
        bundleURL.appendingPathComponent("Wrapper", true),
        bundleURL.appendingPathComponent("Contents", true).appendingPathComponent("Wrapper", true),
    };
    for (const URL& wrapper : wrappers) {
        if (auto found = soleWrappedInfoPlist(wrapper, isInsideBundle)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<PropertyListValue::Dictionary> readInfoDictionary(const URL& bundleURL) {
    const auto infoPlist = resolveWrappedApplicationBundle(bundleURL);
    if (!infoPlist) {
        return std::nullopt;
    }
    return readInfoDictionaryFile(*infoPlist);
}

std::optional<PropertyListValue::Dictionary> readInfoDictionaryFile(const URL& infoPlistURL) {
    try {
        const Data bytes = readFileBounded(infoPlistURL.fileSystemPath(), maximumInfoPlistBytes);
        return PropertyListValue::parseDictionary(bytes);
    } catch (const FileIOError&) {
        return std::nullopt;
    } catch (const PropertyListError&) {
        return std::nullopt;
    }
}

std::optional<URL> platformBundleExecutableURL(const URL& bundleURL) {
    const URL contents = bundleURL.appendingPathComponent("Contents", true);
    const URL layouts[][2] = {
        {contents.appendingPathComponent(infoPlistName),
         contents.appendingPathComponent("MacOS", true)},
        {bundleURL.appendingPathComponent(infoPlistName), bundleURL},
    };
    for (const auto& [infoPlist, folder] : layouts) {
        if (!existsFollowingLinks(infoPlist.fileSystemPath())) {
            continue;
        }
        try {
            const auto info = PropertyListValue::parseDictionary(
                readFileBounded(infoPlist.fileSystemPath(), maximumInfoPlistBytes));
            const auto name = infoText(info, "CFBundleExecutable");
            if (!name || name->empty()) {
                return std::nullopt;
            }
            const URL executable = folder.appendingPathComponent(*name);
            if (!existsFollowingLinks(executable.fileSystemPath())) {
                return std::nullopt;
            }
            return executable;
        } catch (const FileIOError&) {
            return std::nullopt;
        } catch (const PropertyListError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool appStoreReceiptExists(const URL& bundleURL) {
    if (!bundleURL.isFileURL()) {
        return false;
    }
    const std::filesystem::path receipt = bundleURL.fileSystemPath() / appStoreReceiptRelativePath;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(receipt, error);
    return !error && std::filesystem::exists(status);
}

} // namespace veltrane
