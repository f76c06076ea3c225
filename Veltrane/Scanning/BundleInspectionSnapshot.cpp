#include "Veltrane/Scanning/BundleInspectionSnapshot.h"

#include <cerrno>
#include <utility>

#include <sys/stat.h>

#include "Veltrane/Platform/BundleInfo.h"

namespace veltrane {

namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// `base` + "/" + `relative`, without doubling the root's slash.
std::string joinedPath(const std::string& base, std::string_view relative) {
    std::string joined = base;
    if (joined != "/") {
        joined += '/';
    }
    joined += relative;
    return joined;
}

} // namespace

BundleInspectionSnapshot::BundleInspectionSnapshot(URL bundleURL)
    : bundleURL_(std::move(bundleURL))
    , bundlePath_(withoutTrailingSlashes(bundleURL_.fileSystemPath().native())) {}

const std::string& BundleInspectionSnapshot::resolvedPath() const {
    if (!resolvedPath_) {
        resolvedPath_ = resolvedStandardizedPath(bundlePath_).native();
    }
    return *resolvedPath_;
}

const BundleInspectionSnapshot::BundleStatus& BundleInspectionSnapshot::status() const {
    if (!status_) {
        BundleStatus result;
        struct stat info {};
        if (::stat(bundlePath_.c_str(), &info) == 0) {
            result.isFolder = S_ISDIR(info.st_mode);
            result.lastModified = dateFromFileTime(info.st_mtim);
        }
        status_ = result;
    }
    return *status_;
}

bool BundleInspectionSnapshot::isFolder() const {
    return status().isFolder;
}

std::optional<Date> BundleInspectionSnapshot::lastModified() const {
    return status().lastModified;
}

std::optional<std::string>
BundleInspectionSnapshot::linkFreeRelativePath(const URL& location) const {
    const std::string path = withoutTrailingSlashes(location.fileSystemPath().native());
    const std::string prefix = bundlePath_ == "/" ? bundlePath_ : bundlePath_ + "/";
    if (path.size() <= prefix.size() || !path.starts_with(prefix)) {
        return std::nullopt;
    }
    std::string relative = path.substr(prefix.size());
    std::string walked = bundlePath_ == "/" ? std::string() : bundlePath_;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view step(relative.data() + start, end - start);
        if (step.empty() || step == "." || step == "..") {
            return std::nullopt;
        }
        walked += '/';
        walked += step;
        struct stat info {};
        if (::lstat(walked.c_str(), &info) != 0) {
            // Nothing below a missing step exists, so no link can redirect the rest; any other
            // failure leaves the question to a full resolution.
            if (errno == ENOENT) {
                return relative;
            }
            return std::nullopt;
        }
        if (S_ISLNK(info.st_mode)) {
            return std::nullopt;
        }
        start = end + 1;
    }
    return relative;
}

bool BundleInspectionSnapshot::contains(const URL& location) const {
    if (linkFreeRelativePath(location)) {
        return true;
    }
    const std::string candidate = resolvedStandardizedPath(location.fileSystemPath()).native();
    const std::string prefix = resolvedPath() == "/" ? resolvedPath() : resolvedPath() + "/";
    return candidate.size() > prefix.size() && candidate.starts_with(prefix);
}

std::string BundleInspectionSnapshot::resolvedPathOf(const URL& location) const {
    if (const auto relative = linkFreeRelativePath(location)) {
        return joinedPath(resolvedPath(), *relative);
    }
    return resolvedStandardizedPath(location.fileSystemPath()).native();
}

const std::optional<URL>& BundleInspectionSnapshot::infoPlistURL() const {
    if (!infoPlistURL_) {
        infoPlistURL_ = resolveWrappedApplicationBundle(
            bundleURL_, [this](const URL& location) { return contains(location); });
    }
    return *infoPlistURL_;
}

const std::optional<ApplicationInfoDictionaryCacheFingerprint>&
BundleInspectionSnapshot::infoDictionaryFingerprint() const {
    if (!infoDictionaryFingerprint_) {
        const auto& infoPlist = infoPlistURL();
        infoDictionaryFingerprint_ =
            infoPlist ? infoDictionaryFileFingerprint(*infoPlist) : std::nullopt;
    }
    return *infoDictionaryFingerprint_;
}

const BundleInspectionSnapshot::SharedDictionary&
BundleInspectionSnapshot::readInfoDictionary() const {
    if (!readInfo_) {
        const auto& infoPlist = infoPlistURL();
        auto parsed = infoPlist ? readInfoDictionaryFile(*infoPlist) : std::nullopt;
        readInfo_ = parsed ? std::make_shared<const Dictionary>(std::move(*parsed)) : nullptr;
    }
    return *readInfo_;
}

const BundleInspectionSnapshot::SharedDictionary& BundleInspectionSnapshot::infoDictionary() const {
    return adoptedInfo_ ? *adoptedInfo_ : readInfoDictionary();
}

void BundleInspectionSnapshot::adoptInfoDictionary(SharedDictionary info) {
    adoptedInfo_ = std::move(info);
}

const std::optional<URL>& BundleInspectionSnapshot::platformExecutableURL() const {
    if (!platformExecutableURL_) {
        const URL contents = bundleURL_.appendingPathComponent("Contents", true);
        const auto& infoPlist = infoPlistURL();
        if (infoPlist && *infoPlist == contents.appendingPathComponent("Info.plist")) {
            // The platform's services read this very file: answer from what was read.
            std::optional<URL> executable;
            const auto& info = infoDictionary();
            const auto name = info ? infoText(*info, "CFBundleExecutable") : std::nullopt;
            if (name && !name->empty()) {
                const URL candidate =
                    contents.appendingPathComponent("MacOS", true).appendingPathComponent(*name);
                std::error_code error;
                if (std::filesystem::exists(candidate.fileSystemPath(), error) && !error) {
                    executable = candidate;
                }
            }
            platformExecutableURL_ = std::move(executable);
        } else {
            platformExecutableURL_ = platformBundleExecutableURL(bundleURL_);
        }
    }
    return *platformExecutableURL_;
}

const std::shared_ptr<const ApplicationInspectionFingerprint>&
BundleInspectionSnapshot::fingerprint(bool includeAllFiles) const {
    auto& slot = includeAllFiles ? allFilesFingerprint_ : fingerprint_;
    if (!slot) {
        ApplicationInspectionFingerprint::KnownBundleFacts facts;
        facts.infoPlistURL = infoPlistURL();
        const auto& info = infoDictionary();
        facts.infoDictionary = info.get();
        facts.platformExecutableURL = platformExecutableURL();
        facts.resolvedBundlePath = resolvedPath();
        slot = std::make_shared<const ApplicationInspectionFingerprint>(
            ApplicationInspectionFingerprint::capture(bundleURL_, includeAllFiles, false,
                                                      reviewedSniffnetWrapperPins(), facts));
    }
    return slot;
}

} // namespace veltrane
