#include "Veltrane/Packages/PythonPackageScanner.h"

#include <filesystem>
#include <utility>

#include "Veltrane/Support/PathResolution.h"

namespace veltrane {

namespace {

std::string resolvedPathText(const std::filesystem::path& path) {
    if (auto resolved = realPathOf(path.string())) {
        return std::move(*resolved);
    }
    const auto parent = path.parent_path();
    if (parent.empty() || parent == path) {
        return path.string();
    }
    return (std::filesystem::path(resolvedPathText(parent)) / path.filename()).string();
}

} // namespace

URL realpathResolvedURL(const URL& url) {
    std::filesystem::path path(url.path());
    // A trailing slash would leave an empty file name; resolve the folder itself.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();
    }
    return URL::fileURL(resolvedPathText(path), url.hasDirectoryPath());
}

} // namespace veltrane
