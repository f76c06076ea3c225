#include "Veltrane/Scanning/ScanRoots.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool isReadable(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

// The path with every symbolic link resolved; the path itself when it cannot be resolved.
std::string resolvingSymbolicLinks(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

bool isCoveredByKey(const std::string& key, const std::vector<std::string>& rootKeys) {
    for (const auto& root : rootKeys) {
        if (key == root ||
            (key.size() > root.size() && key.starts_with(root) && key[root.size()] == '/')) {
            return true;
        }
    }
    return false;
}

bool containsFileSystemRoot(const std::vector<std::string>& rootKeys) {
    for (const auto& root : rootKeys) {
        if (root == "/") {
            return true;
        }
    }
    return false;
}

} // namespace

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
        if (isCoveredByKey(canonicalPathKey(url), rootKeys)) {
            return true;
        }
        url = url.deletingLastPathComponent();
    }
    return containsFileSystemRoot(rootKeys);
}

} // namespace veltrane
