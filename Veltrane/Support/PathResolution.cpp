#include "Veltrane/Support/PathResolution.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include <unistd.h>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool isReadable(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

std::string resolvingSymbolicLinks(const std::string& path) {
    return realPathOf(path).value_or(path);
}

} // namespace

std::optional<std::string> realPathOf(const std::string& path) {
    // realpath(3) with a null buffer allocates the result, which `free` releases.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

std::string resolvedPath(const URL& fileURL) {
    URL url = fileURL.standardized();
    // Components past the deepest ancestor that resolves, collected from the end.
    std::vector<std::string> unresolved;
    std::optional<std::string> resolved;
    while (!(resolved = realPathOf(url.path().empty() ? "/" : url.path()))) {
        if (url.path() == "/" || url.path().empty()) {
            break;
        }
        unresolved.push_back(url.lastPathComponent());
        url = url.deletingLastPathComponent();
    }
    URL result = URL::fileURL(resolved.value_or(url.path().empty() ? "/" : url.path()), true);
    for (auto component = unresolved.rbegin(); component != unresolved.rend(); ++component) {
        result = result.appendingPathComponent(*component, true);
    }
    return result.standardized().path();
}

std::string canonicalPathKey(const URL& fileURL) {
    URL url = fileURL.standardized();
    // Missing or unreadable trailing components, collected from the end.
    std::vector<std::string> unreadable;
    while (url.path() != "/" && !url.path().empty() && !isReadable(url.path())) {
        unreadable.push_back(url.lastPathComponent());
        url = url.deletingLastPathComponent();
    }
    std::string path = url.path().empty() ? "/" : url.path();
    URL resolved = URL::fileURL(resolvingSymbolicLinks(path), true);
    for (auto component = unreadable.rbegin(); component != unreadable.rend(); ++component) {
        resolved = resolved.appendingPathComponent(*component, true);
    }
    return text::lowercased(resolved.standardized().path());
}

bool isPathAtOrBelowAny(std::string_view path, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(), [path](const std::string& folder) {
        return path == folder || (path.size() > folder.size() && path.starts_with(folder) &&
                                  path[folder.size()] == '/');
    });
}

bool isPathCoveredByRoots(std::string_view path, const std::vector<std::string>& rootPaths) {
    if (!path.starts_with('/') || rootPaths.empty()) {
        return false;
    }
    std::vector<std::string> rootKeys;
    rootKeys.reserve(rootPaths.size());
    for (const auto& root : rootPaths) {
        rootKeys.push_back(canonicalPathKey(URL::fileURL(root, true)));
    }
    URL url = URL::fileURL(std::string(path), true).standardized();
    while (url.path() != "/" && !url.path().empty()) {
        if (isPathAtOrBelowAny(canonicalPathKey(url), rootKeys)) {
            return true;
        }
        url = url.deletingLastPathComponent();
    }
    return std::find(rootKeys.begin(), rootKeys.end(), "/") != rootKeys.end();
}

} // namespace veltrane
