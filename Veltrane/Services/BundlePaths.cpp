#include "Veltrane/Services/BundlePaths.h"

#include <filesystem>
#include <system_error>

#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

namespace {

constexpr std::string_view applicationExtension = "app";

bool endsWithApplicationExtension(std::string_view lowercasedText) {
    return lowercasedText.ends_with(".app");
}

// A path without its trailing "/" (the root stays "/").
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

std::string normalizedApplicationBundleURL(std::string_view path) {
    const std::string trimmed(version_text::trimmedView(path));
    const bool isDirectory = endsWithApplicationExtension(text::lowercased(trimmed));
    const URL url = URL::fileURL(trimmed, isDirectory);
    if (text::lowercased(url.pathExtension()) != applicationExtension) {
        return trimmed;
    }
    const std::filesystem::path standardized = url.standardized().fileSystemPath();
    std::error_code error;
    // Resolves the links of the part that exists and keeps the rest as written; the path is
    // already free of "." and "..", so nothing is re-read lexically across a link.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(standardized, error);
    if (error) {
        resolved = standardized;
    }
    return withoutTrailingSlash(resolved.string());
}

std::string bundleInstallationKey(std::string_view bundleIdentifier, std::string_view path) {
    const URL url = URL::fileURL(std::string(path), false);
    std::string key(bundleIdentifier);
    key.push_back('\0');
    key.append(url.standardized().path());
    return key;
}

} // namespace veltrane
