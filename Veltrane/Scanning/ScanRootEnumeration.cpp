#include "Veltrane/Scanning/ScanRootEnumeration.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {

namespace {

constexpr std::string_view localizedSuffix = ".localized";
constexpr std::string_view applicationExtension = "app";

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

struct Entry {
    std::string name;
    bool isDirectory = false;
};

// One folder being walked: its URL and its entries in name order.
struct Level {
    URL url;
    std::vector<Entry> entries;
    std::size_t next = 0;
};

std::string withoutLocalized(std::string name) {
    for (auto position = name.find(localizedSuffix); position != std::string::npos;
         position = name.find(localizedSuffix)) {
        name.erase(position, localizedSuffix.size());
    }
    return name;
}

bool isWebAppShortcutFolderName(const std::string& name) {
    return std::find(webAppShortcutFolderNames.begin(), webAppShortcutFolderNames.end(), name) !=
           webAppShortcutFolderNames.end();
}

std::string errorDescription(int error) {
    return fmt::format("domain={} code={}", scanRootEnumerationErrorDomain, error);
}

// Whether the entry is a folder to descend into: symbolic links are not followed.
bool entryIsDirectory(int directoryDescriptor, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    struct stat status {};
    return ::fstatat(directoryDescriptor, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

// The visible entries of a folder in name order; records the errors met.
std::optional<std::vector<Entry>> listFolder(const URL& url, std::vector<std::string>& errors) {
    const std::string path = url.path();
    DirectoryHandle directory(::opendir(path.c_str()));
    if (!directory) {
        errors.push_back(errorDescription(errno));
        return std::nullopt;
    }
    const int descriptor = ::dirfd(directory.get());
    std::vector<Entry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (entry == nullptr) {
            if (errno != 0) {
                errors.push_back(errorDescription(errno));
            }
            break;
        }
        const std::string_view name = entry->d_name;
        // Hidden entries ("." and ".." among them) are neither reported nor descended.
        if (name.empty() || name.front() == '.') {
            continue;
        }
        entries.push_back(Entry{std::string(name), entryIsDirectory(descriptor, *entry)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

} // namespace

ApplicationScanRootEnumerationResult enumerateScanRoot(const ApplicationScanRoot& root,
                                                       const std::stop_token& stop) {
    ApplicationScanRootEnumerationResult result{root, {}, {}};
    if (!root.url.isFileURL() || root.url.path().empty()) {
        // No walk can be made of this URL at all.
        return result;
    }
    std::vector<Level> levels;
    if (auto entries = listFolder(root.url, result.errorDescriptions)) {
        levels.push_back(Level{root.url, std::move(*entries)});
    }
    while (!levels.empty()) {
        auto& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            continue;
        }
        if (stop.stop_requested()) {
            break;
        }
        const Entry entry = level.entries[level.next++];
        const URL url = level.url.appendingPathComponent(entry.name, entry.isDirectory);
        if (isWebAppShortcutFolderName(withoutLocalized(entry.name))) {
            continue;
        }
        if (url.pathExtension() == applicationExtension) {
            result.candidateURLs.push_back(url);
            continue;
        }
        if (entry.isDirectory) {
            if (auto entries = listFolder(url, result.errorDescriptions)) {
                levels.push_back(Level{url, std::move(*entries)});
            }
        }
    }
    return result;
}

std::vector<ApplicationScanRootEnumerationResult>
enumerateScanRoots(const std::vector<ApplicationScanRoot>& plan, const std::stop_token& stop) {
    std::vector<ApplicationScanRootEnumerationResult> results;
    for (const auto& root : plan) {
        if (stop.stop_requested()) {
            break;
        }
        results.push_back(enumerateScanRoot(root, stop));
    }
    return results;
}

std::vector<ApplicationScanRootEnumerationResult>
enumerateScanRootsInBackground(const std::vector<ApplicationScanRoot>& plan,
                               const std::stop_token& stop) {
    std::vector<ApplicationScanRootEnumerationResult> results;
    std::exception_ptr failure;
    // The walker's own stop, forwarded from the caller's before the walker starts, so a caller
    // that is already stopped gets no walk at all.
    std::stop_source walkerStop;
    std::stop_callback forward(stop, [&walkerStop] { walkerStop.request_stop(); });
    std::thread walker([&plan, &results, &failure, token = walkerStop.get_token()] {
        try {
            results = enumerateScanRoots(plan, token);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    walker.join();
    if (failure) {
        // Only an allocation failure can land here; the caller's task sees it as its own.
        std::rethrow_exception(failure);
    }
    return results;
}

} // namespace veltrane
