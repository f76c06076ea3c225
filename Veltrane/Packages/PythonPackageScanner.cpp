#include "Veltrane/Packages/PythonPackageScanner.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace veltrane {

namespace {

std::string resolvedPathText(const std::filesystem::path& path) {
    // realpath(3) with a null buffer allocates the result, which `free` releases.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (resolved) {
        return resolved.get();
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
