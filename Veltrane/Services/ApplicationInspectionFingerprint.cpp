#include "Veltrane/Services/ApplicationInspectionFingerprint.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "Veltrane/Platform/BundleInfo.h"

namespace veltrane {

namespace {

namespace fs = std::filesystem;

ApplicationInspectionFingerprint::Identity identityOf(const struct stat& status) {
    return {
        static_cast<std::int64_t>(status.st_dev),
        static_cast<std::int64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec),
        static_cast<std::int64_t>(status.st_mtim.tv_nsec),
        static_cast<std::int64_t>(status.st_ctim.tv_sec),
        static_cast<std::int64_t>(status.st_ctim.tv_nsec),
        static_cast<std::int64_t>(status.st_mode & 0xFFFF),
        static_cast<std::int64_t>(static_cast<std::uint32_t>(status.st_uid)),
        static_cast<std::int64_t>(static_cast<std::uint32_t>(status.st_gid)),
    };
}

// Every item below `folder`, as a walk without options yields them: hidden items included, links
// listed but not followed. A folder that cannot be listed marks the capture incomplete; the walk
// goes on with the rest.
void collectEverythingBelow(const fs::path& folder, std::vector<fs::path>& items,
                            bool& incomplete) {
    std::error_code error;
    fs::directory_iterator children(folder, error);
    if (error) {
        incomplete = true;
        return;
    }
    for (const fs::directory_iterator end; children != end; children.increment(error)) {
        if (error) {
            incomplete = true;
            return;
        }
        const fs::path child = children->path();
        items.push_back(child);
        std::error_code typeError;
        const auto status = fs::symlink_status(child, typeError);
        if (typeError) {
            incomplete = true;
        } else if (fs::is_directory(status)) {
            collectEverythingBelow(child, items, incomplete);
        }
    }
    if (error) {
        incomplete = true;
    }
}

} // namespace

ApplicationInspectionFingerprint
ApplicationInspectionFingerprint::capture(const URL& bundleURL, bool includeAllFiles,
                                          bool checkSymbolicLinks,
                                          const ReviewedWrapperScriptPins& wrapperPins) {
    KnownBundleFacts facts;
    facts.infoPlistURL = resolveWrappedApplicationBundle(bundleURL);
    std::optional<PropertyListValue::Dictionary> info;
    if (facts.infoPlistURL) {
        info = readInfoDictionaryFile(*facts.infoPlistURL);
    }
    facts.infoDictionary = info ? &*info : nullptr;
    facts.platformExecutableURL = platformBundleExecutableURL(bundleURL);
    facts.resolvedBundlePath = resolvedStandardizedPath(bundleURL.fileSystemPath()).string();
    return capture(bundleURL, includeAllFiles, checkSymbolicLinks, wrapperPins, facts);
}

ApplicationInspectionFingerprint ApplicationInspectionFingerprint::capture(
    const URL& bundleURL, bool includeAllFiles, bool checkSymbolicLinks,
    const ReviewedWrapperScriptPins& wrapperPins, const KnownBundleFacts& facts) {
    bool incomplete = false;
    std::vector<fs::path> items{bundleURL.fileSystemPath()};
    if (const auto& infoPlist = facts.infoPlistURL) {
        const URL infoFolder = infoPlist->deletingLastPathComponent();
        items.push_back(infoPlist->fileSystemPath());
        items.push_back(
            infoFolder.appendingPathComponent("_CodeSignature/CodeResources").fileSystemPath());
        if (const auto* info = facts.infoDictionary) {
            const auto name = infoText(*info, "CFBundleExecutable");
            if (name && name->find('/') == std::string_view::npos) {
                const URL executableFolder = infoFolder.lastPathComponent() == "Contents"
                                                 ? infoFolder.appendingPathComponent("MacOS", true)
                                                 : infoFolder;
                items.push_back(executableFolder.appendingPathComponent(*name).fileSystemPath());
            }
            if (const auto realExecutable =
                    isReviewedSniffnetWrapper(bundleURL, *info, wrapperPins)) {
                items.push_back(realExecutable->fileSystemPath());
            }
        }
    }
    if (const auto& executable = facts.platformExecutableURL) {
        items.push_back(executable->fileSystemPath());
    }
    if (includeAllFiles) {
        collectEverythingBelow(bundleURL.fileSystemPath(), items, incomplete);
    }

    const std::string& bundleRoot = facts.resolvedBundlePath;
    const fs::path bundlePath = bundleURL.fileSystemPath();
    ApplicationInspectionFingerprint fingerprint;
    for (const fs::path& item : items) {
        // Keys are paths without a trailing "/", as the bundle URL of a folder may carry one.
        std::string key = item.string();
        while (key.size() > 1 && key.back() == '/') {
            key.pop_back();
        }
        struct stat status {};
        if (::lstat(item.c_str(), &status) == 0) {
            fingerprint.entries[key + ":link"] = identityOf(status);
            if (checkSymbolicLinks && S_ISLNK(status.st_mode)) {
                if (item == bundlePath) {
                    incomplete = true;
                } else if (!resolvedStandardizedPath(item).string().starts_with(bundleRoot + "/")) {
                    incomplete = true;
                }
            }
        } else if (errno != ENOENT) {
            incomplete = true;
        }
        if (::stat(item.c_str(), &status) == 0) {
            fingerprint.entries[key] = identityOf(status);
        } else if (errno != ENOENT) {
            incomplete = true;
        }
    }
    if (incomplete) {
        fingerprint.incompleteNonce = UUID::random();
    }
    return fingerprint;
}

} // namespace veltrane
