#include "Veltrane/Scanning/ScanRoots.h"

#include <array>
#include <exception>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>

#include <sys/stat.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/PathResolution.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view sharedApplicationsPath = "/Applications";
constexpr std::string_view synologyIdentityAgentPath = "/opt/Synology/C2IdentityAgent/bin";
constexpr std::string_view systemFolderPrefix = "/System/";
constexpr std::array<std::string_view, 3> libraryScriptFolders = {
    "Music/Scripts", "Apple TV/Scripts", "iTunes/Scripts"};
constexpr std::string_view scanRootLogCategory = "scan-root";

bool isDirectory(const URL& url) {
    struct stat status {};
    return ::stat(url.path().c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string standardizedPath(const URL& url) {
    return url.standardized().path();
}

URL directoryURL(std::string_view path) {
    return URL::fileURL(std::filesystem::path(path), true);
}

// Which roots lie in at least one folder (by lower-cased resolved paths).
std::vector<bool> insideFlags(const std::vector<URL>& roots, const std::vector<URL>& folders) {
    std::vector<std::string> folderKeys;
    folderKeys.reserve(folders.size());
    for (const auto& folder : folders) {
        folderKeys.push_back(text::lowercased(resolvedPath(folder)));
    }
    std::vector<bool> flags;
    flags.reserve(roots.size());
    for (const auto& root : roots) {
        flags.push_back(isPathAtOrBelowAny(text::lowercased(resolvedPath(root)), folderKeys));
    }
    return flags;
}

void report(LogSink* log, LogLevel level, std::string message) {
    if (log != nullptr) {
        log->write(LogEntry{std::string(scanRootLogCategory), level, std::move(message)});
    }
}

} // namespace

ScanRootEnvironment currentScanRootEnvironment() {
    ScanRootEnvironment environment;
    environment.home = URL::fileURL(currentUserHomeFolder(), true);
    environment.volumes = std::make_shared<LinuxVolumeEnumerator>();
    return environment;
}

std::vector<URL> defaultScanRoots(const URL& home,
                                  const std::optional<std::vector<URL>>& volumeRoots,
                                  const ScanRootEnvironment& environment) {
    std::vector<URL> candidates{directoryURL(sharedApplicationsPath),
                                home.appendingPathComponent("Applications", true),
                                directoryURL(synologyIdentityAgentPath)};
    if (volumeRoots) {
        candidates.insert(candidates.end(), volumeRoots->begin(), volumeRoots->end());
    } else if (environment.volumes) {
        const auto volumes = mountedVolumeApplicationRoots(*environment.volumes);
        candidates.insert(candidates.end(), volumes.begin(), volumes.end());
    }
    const URL userLibrary = home.appendingPathComponent("Library", true);
    for (const auto folder : libraryScriptFolders) {
        candidates.push_back(directoryURL("/Library").appendingPathComponent(folder, true));
        candidates.push_back(userLibrary.appendingPathComponent(folder, true));
    }
    if (environment.hermesAgentReleaseFolder) {
        if (auto release = environment.hermesAgentReleaseFolder(home)) {
            candidates.push_back(std::move(*release));
        }
    }
    std::vector<URL> roots;
    std::unordered_set<std::string> seen;
    for (auto& candidate : candidates) {
        if (seen.insert(resolvedPath(candidate)).second) {
            roots.push_back(std::move(candidate));
        }
    }
    return roots;
}

std::vector<URL> mountedVolumeApplicationRoots(const VolumeEnumerator& volumes) {
    std::vector<URL> roots;
    const auto mounted = volumes.mountedVolumes();
    if (!mounted) {
        return roots;
    }
    for (const auto& volume : *mounted) {
        if (!volume.resourceValues) {
            continue;
        }
        const auto& values = *volume.resourceValues;
        if (values.isInternal != true || values.isLocal != true || values.isReadOnly != false ||
            values.isBrowsable != true) {
            continue;
        }
        URL applications = volume.url.appendingPathComponent("Applications", true);
        if (!isDirectory(applications) ||
            resolvedPath(applications).starts_with(systemFolderPrefix)) {
            continue;
        }
        roots.push_back(std::move(applications));
    }
    return roots;
}

std::vector<std::string> defaultScanRootPaths(const ScanRootEnvironment& environment) {
    std::vector<std::string> paths;
    for (const auto& root : defaultScanRoots(environment.home, std::nullopt, environment)) {
        paths.push_back(standardizedPath(root));
    }
    return paths;
}

std::string normalizedScanFolderPath(std::string_view rawPath, const URL& home) {
    std::string path = text::trimmed(rawPath);
    if (path.empty()) {
        return {};
    }
    if (path == "~" || path.starts_with("~/")) {
        std::string homePath = home.path().empty() ? "/" : home.path();
        if (!homePath.ends_with('/')) {
            homePath.push_back('/');
        }
        path = homePath + path.substr(path.size() > 1 ? 2 : 1);
    }
    return standardizedPath(URL::fileURL(std::filesystem::path(path), true));
}

std::vector<std::string>
normalizeAdditionalScanFolderPaths(const std::vector<std::string>& rawPaths,
                                   const std::vector<std::string>& excluding, const URL& home) {
    std::set<std::string, std::less<>> seen;
    for (const auto& excluded : excluding) {
        seen.insert(normalizedScanFolderPath(excluded, home));
    }
    std::vector<std::string> result;
    for (const auto& raw : rawPaths) {
        auto path = normalizedScanFolderPath(raw, home);
        if (path.empty() || !seen.insert(path).second) {
            continue;
        }
        result.push_back(std::move(path));
    }
    return result;
}

namespace {

std::vector<std::string>
storedAdditionalScanFolderPaths(const UserDefaultsReader& defaults,
                                const ScanRootEnvironment& environment,
                                const std::vector<std::string>& defaults_) {
    const auto stored = defaults.stringArrayForKey(additionalApplicationScanFolderPathsKey)
                            .value_or(std::vector<std::string>{});
    return normalizeAdditionalScanFolderPaths(stored, defaults_, environment.home);
}

} // namespace

std::vector<URL> readAdditionalScanFolderURLs(const UserDefaultsReader& defaults,
                                              const ScanRootEnvironment& environment) {
    std::vector<URL> urls;
    for (const auto& path : storedAdditionalScanFolderPaths(defaults, environment,
                                                            defaultScanRootPaths(environment))) {
        urls.push_back(directoryURL(path));
    }
    return urls;
}

std::vector<std::string> saveAdditionalScanFolderPaths(const std::vector<std::string>& rawPaths,
                                                       UserDefaults& defaults, bool savesSnapshot,
                                                       const ScanFolderSaveContext& context) {
    std::vector<std::string> paths = normalizeAdditionalScanFolderPaths(
        rawPaths, defaultScanRootPaths(context.roots), context.roots.home);
    // A property list holds only UTF-8 text; a path that is not cannot be stored or shown.
    std::erase_if(paths, [](const std::string& path) { return !text::isValidUTF8(path); });
    PropertyListValue::Array values(paths.begin(), paths.end());
    try {
        defaults.set(additionalApplicationScanFolderPathsKey, PropertyListValue(std::move(values)));
    } catch (const std::exception& error) {
        report(context.log, LogLevel::error,
               std::string("Additional scan folders could not be saved; error=") + error.what() +
                   ".");
    }
    if (!defaults.synchronize()) {
        report(context.log, LogLevel::warning,
               "Additional scan folders are not yet written to the preferences file.");
    }
    if (savesSnapshot && context.writeSnapshot) {
        const std::string bundleIdentifier = context.mainBundleIdentifier.value_or(
            std::string(fallbackPreferenceSnapshotBundleIdentifier));
        const Date now = context.clock.get().now();
        try {
            context.writeSnapshot(defaults, bundleIdentifier, now);
        } catch (const std::exception& error) {
            report(context.log, LogLevel::error,
                   std::string("Preference snapshot could not be written; error=") + error.what() +
                       ".");
        }
    }
    return paths;
}

std::vector<std::string> addAdditionalScanFolders(const std::vector<URL>& folders,
                                                  UserDefaults& defaults, bool savesSnapshot,
                                                  const ScanFolderSaveContext& context) {
    auto paths = storedAdditionalScanFolderPaths(defaults, context.roots,
                                                 defaultScanRootPaths(context.roots));
    for (const auto& folder : folders) {
        paths.push_back(standardizedPath(folder));
    }
    return saveAdditionalScanFolderPaths(paths, defaults, savesSnapshot, context);
}

std::vector<std::string> removeAdditionalScanFolder(std::string_view rawPath,
                                                    UserDefaults& defaults, bool savesSnapshot,
                                                    const ScanFolderSaveContext& context) {
    const auto removed = normalizedScanFolderPath(rawPath, context.roots.home);
    auto paths = storedAdditionalScanFolderPaths(defaults, context.roots,
                                                 defaultScanRootPaths(context.roots));
    std::erase_if(paths, [&](const std::string& path) {
        return normalizedScanFolderPath(path, context.roots.home) == removed;
    });
    return saveAdditionalScanFolderPaths(paths, defaults, savesSnapshot, context);
}

std::vector<std::string> fixedScanFolderPaths(const URL& home) {
    return {standardizedPath(directoryURL(sharedApplicationsPath)),
            standardizedPath(home.appendingPathComponent("Applications", true))};
}

std::vector<URL> privacyProtectedUserFolderURLs(const UserFolders& userFolders) {
    std::vector<URL> urls;
    for (const auto kind :
         {UserFolderKind::downloads, UserFolderKind::desktop, UserFolderKind::documents}) {
        for (const auto& folder : userFolders.folders(kind)) {
            urls.push_back(URL::fileURL(folder, true));
        }
    }
    return urls;
}

std::vector<URL> rootsOutsideFolders(const std::vector<URL>& roots,
                                     const std::vector<URL>& folders) {
    const auto inside = insideFlags(roots, folders);
    std::vector<URL> result;
    for (std::size_t index = 0; index < roots.size(); ++index) {
        if (!inside[index]) {
            result.push_back(roots[index]);
        }
    }
    return result;
}

std::vector<URL> rootsInsideFolders(const std::vector<URL>& roots,
                                    const std::vector<URL>& folders) {
    const auto inside = insideFlags(roots, folders);
    std::vector<URL> result;
    for (std::size_t index = 0; index < roots.size(); ++index) {
        if (inside[index]) {
            result.push_back(roots[index]);
        }
    }
    return result;
}

UniqueURLs uniqueURLsByStandardizedPath(const std::vector<URL>& urls) {
    UniqueURLs result;
    std::unordered_set<std::string> seen;
    for (const auto& url : urls) {
        if (seen.insert(standardizedPath(url)).second) {
            result.urls.push_back(url);
        } else {
            ++result.removedCount;
        }
    }
    return result;
}

std::unordered_map<std::string, std::int64_t>
fileSizesByResolvedBundlePath(const std::vector<AppInventoryItem>& items) {
    std::unordered_map<std::string, std::int64_t> sizes;
    std::unordered_set<std::string> conflicting;
    for (const auto& item : items) {
        if (!item.fileSize) {
            continue;
        }
        const auto path = resolvedPath(URL::fileURL(std::filesystem::path(item.path), true));
        if (conflicting.contains(path)) {
            continue;
        }
        const auto known = sizes.find(path);
        if (known != sizes.end() && known->second != *item.fileSize) {
            sizes.erase(known);
            conflicting.insert(path);
        } else {
            sizes.insert_or_assign(path, *item.fileSize);
        }
    }
    return sizes;
}

} // namespace veltrane
