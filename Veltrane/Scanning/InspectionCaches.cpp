#include "Veltrane/Scanning/InspectionCaches.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Scanning/BundleExecutable.h"
#include "Veltrane/Scanning/BundleInspectionSnapshot.h"
#include "Veltrane/Services/MachOArchitectures.h"

namespace veltrane {

namespace {

void report(const InspectionCacheStatusCallback& status, InspectionCacheStatus value) {
    if (status) {
        status(value);
    }
}

} // namespace

Date dateFromFileTime(const struct timespec& time) {
    using namespace std::chrono;
    const auto sinceEpoch =
        seconds(time.tv_sec) + duration_cast<microseconds>(nanoseconds(time.tv_nsec));
    return Date(duration_cast<microseconds>(sinceEpoch));
}

std::string_view logText(InspectionCacheStatus status) {
    switch (status) {
    case InspectionCacheStatus::hit:
        return "hit";
    case InspectionCacheStatus::miss:
        return "miss";
    case InspectionCacheStatus::bypassed:
        return "bypassed";
    case InspectionCacheStatus::unavailable:
        return "unavailable";
    case InspectionCacheStatus::notRequested:
        return "not_requested";
    case InspectionCacheStatus::unknown:
        return "unknown";
    }
    return "unknown";
}

std::string inspectionCacheKeyPath(const URL& bundleURL) {
    return resolvedStandardizedPath(bundleURL.fileSystemPath()).native();
}

std::optional<Date> contentModificationDate(const URL& url) {
    struct stat status {};
    if (::stat(url.fileSystemPath().c_str(), &status) != 0) {
        return std::nullopt;
    }
    return dateFromFileTime(status.st_mtim);
}

// --- Info dictionary ---

std::optional<ApplicationInfoDictionaryCacheFingerprint>
captureInfoDictionaryFingerprint(const URL& bundleURL) {
    const auto infoPlist = resolveWrappedApplicationBundle(bundleURL);
    if (!infoPlist) {
        return std::nullopt;
    }
    return infoDictionaryFileFingerprint(*infoPlist);
}

std::optional<ApplicationInfoDictionaryCacheFingerprint>
infoDictionaryFileFingerprint(const URL& infoPlistURL) {
    struct stat status {};
    if (::stat(infoPlistURL.fileSystemPath().c_str(), &status) != 0) {
        return std::nullopt;
    }
    ApplicationInfoDictionaryCacheFingerprint fingerprint;
    fingerprint.deviceID = static_cast<std::int32_t>(status.st_dev);
    fingerprint.fileID = static_cast<std::uint64_t>(status.st_ino);
    fingerprint.fileSize = static_cast<std::int64_t>(status.st_size);
    fingerprint.contentModificationSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    fingerprint.contentModificationNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    fingerprint.statusChangeSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec);
    fingerprint.statusChangeNanoseconds = static_cast<std::int64_t>(status.st_ctim.tv_nsec);
    return fingerprint;
}

ApplicationInfoDictionaryCache::SharedDictionary
ApplicationInfoDictionaryCache::cachedInfoDictionary(
    const URL& bundleURL, const ApplicationInfoDictionaryCacheFingerprint& fingerprint,
    const InspectionCacheStatusCallback& status, const Loader& loader) {
    const SharedLoader sharing = [&loader]() -> SharedDictionary {
        auto loaded = loader ? loader() : std::nullopt;
        return loaded ? std::make_shared<const Dictionary>(std::move(*loaded)) : nullptr;
    };
    return cachedInfoDictionary(inspectionCacheKeyPath(bundleURL), fingerprint, status, sharing);
}

ApplicationInfoDictionaryCache::SharedDictionary
ApplicationInfoDictionaryCache::cachedInfoDictionary(
    const std::string& key, const ApplicationInfoDictionaryCacheFingerprint& fingerprint,
    const InspectionCacheStatusCallback& status, const SharedLoader& loader) {
    {
        std::unique_lock lock(lock_);
        const auto found = entriesByPath_.find(key);
        if (found != entriesByPath_.end() && found->second.fingerprint == fingerprint) {
            auto info = found->second.info;
            lock.unlock();
            report(status, InspectionCacheStatus::hit);
            return info;
        }
    }
    report(status, InspectionCacheStatus::miss);
    SharedDictionary loaded = loader ? loader() : nullptr;
    std::unique_lock lock(lock_);
    const auto found = entriesByPath_.find(key);
    if (found != entriesByPath_.end() && found->second.fingerprint == fingerprint) {
        // Another inspection stored the same file's dictionary meanwhile.
        return found->second.info;
    }
    entriesByPath_.insert_or_assign(key, Entry{fingerprint, loaded});
    return loaded;
}

// --- Signing ---

std::optional<SigningInfo>
ApplicationSigningInfoCache::lookup(const Key& key, Date lastModified,
                                    const ApplicationInspectionFingerprint& fingerprint) const {
    std::lock_guard lock(lock_);
    const auto found = entriesByKey_.find(key);
    if (found == entriesByKey_.end() || found->second.lastModified != lastModified ||
        !found->second.fingerprint ||
        !ApplicationInspectionFingerprint::matches(*found->second.fingerprint, fingerprint)) {
        return std::nullopt;
    }
    return found->second.signingInfo;
}

void ApplicationSigningInfoCache::store(const Key& key, Entry entry) {
    std::lock_guard lock(lock_);
    entriesByKey_.insert_or_assign(key, std::move(entry));
}

StaticCodeSigningServices staticCodeSigningServices(const StaticCodeSignatureReader& reader) {
    StaticCodeSigningServices services;
    services.signingInformation = [&reader](const URL& url) {
        return reader.recordedSigningInformation(url);
    };
    services.checkValidity = [&reader](const URL& url, SignatureValidationMode) {
        return reader.validatedSigningInformation(url, std::nullopt).has_value();
    };
    services.satisfiesTestFlightRequirement = [](const URL&) -> std::optional<bool> {
        return std::nullopt;
    };
    return services;
}

SigningInfo evaluateSigningInfo(const URL& bundleURL, SignatureValidationMode mode,
                                const StaticCodeSigningServices& services) {
    using Status = AppInventoryItem::SigningStatus;
    const auto information =
        services.signingInformation ? services.signingInformation(bundleURL) : std::nullopt;
    if (!information) {
        return SigningInfo{Status::unknown, std::nullopt, false};
    }
    if (!information->identifier) {
        return SigningInfo{Status::unsigned_, std::nullopt, false};
    }
    const auto& team = information->teamIdentifier;
    const bool isValid = services.checkValidity && services.checkValidity(bundleURL, mode);
    if (!isValid) {
        if (*information->identifier != topazPhotoAISigningIdentifier) {
            return SigningInfo{Status::invalid, team, false};
        }
        auto status = Status::invalid;
        if (!services.topazLabsTeamIdentifier.empty() && team &&
            *team == services.topazLabsTeamIdentifier) {
            const auto info = readInfoDictionary(bundleURL);
            const auto shortVersion =
                info ? infoText(*info, "CFBundleShortVersionString") : std::nullopt;
            const auto build = info ? infoText(*info, "CFBundleVersion") : std::nullopt;
            if (shortVersion && build && services.isVerifiedTopazPhotoAIInstallation &&
                services.isVerifiedTopazPhotoAIInstallation(bundleURL, *shortVersion, *build)) {
                status = Status::managed;
            }
        }
        return SigningInfo{status, team, false};
    }
    bool isTestFlight = false;
    if (services.satisfiesTestFlightRequirement) {
        isTestFlight = services.satisfiesTestFlightRequirement(bundleURL).value_or(false);
    }
    return SigningInfo{Status::valid, team, isTestFlight};
}

// --- Architectures ---

std::vector<std::string>
ApplicationArchitecturesCache::architectures(const URL& bundleURL, Date lastModified,
                                             const InspectionCacheStatusCallback& status,
                                             const Compute& compute) {
    return architectures(inspectionCacheKeyPath(bundleURL), lastModified,
                         std::make_shared<const ApplicationInspectionFingerprint>(
                             ApplicationInspectionFingerprint::capture(bundleURL, false, false)),
                         status, compute);
}

std::vector<std::string> ApplicationArchitecturesCache::architectures(
    const std::string& key, Date lastModified,
    std::shared_ptr<const ApplicationInspectionFingerprint> fingerprint,
    const InspectionCacheStatusCallback& status, const Compute& compute) {
    {
        std::unique_lock lock(lock_);
        const auto found = entriesByPath_.find(key);
        if (found != entriesByPath_.end() && found->second.lastModified == lastModified &&
            found->second.fingerprint &&
            ApplicationInspectionFingerprint::matches(*found->second.fingerprint, *fingerprint)) {
            auto list = found->second.architectures;
            lock.unlock();
            report(status, InspectionCacheStatus::hit);
            return list;
        }
    }
    report(status, InspectionCacheStatus::miss);
    auto list = compute ? compute() : std::vector<std::string>{};
    std::lock_guard lock(lock_);
    entriesByPath_.insert_or_assign(key, Entry{lastModified, std::move(fingerprint), list});
    return list;
}

std::vector<std::string> computeBundleArchitectures(const URL& bundleURL,
                                                    const PropertyListValue::Dictionary& info,
                                                    const CodeSigningInspector& inspector) {
    return computeBundleArchitectures(BundleInspectionSnapshot(bundleURL), info, inspector);
}

std::vector<std::string> computeBundleArchitectures(const BundleInspectionSnapshot& bundle,
                                                    const PropertyListValue::Dictionary& info,
                                                    const CodeSigningInspector& inspector) {
    const auto executable = resolveBundleExecutableURL(bundle, info, inspector);
    if (!executable) {
        return {};
    }
    return readBundleArchitectureLabels(*executable, bundle.bundleURL(), info);
}

// --- Size on disk ---

std::optional<std::int64_t> computeBundleFileSize(const URL& bundleURL) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A folder below the bundle that may not be read adds nothing and the walk goes on after it;
    // any other error of the walk ends it with what was counted so far.
    fs::recursive_directory_iterator it(bundleURL.fileSystemPath(),
                                        fs::directory_options::skip_permission_denied, error);
    if (error) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    const fs::recursive_directory_iterator end;
    while (it != end) {
        std::error_code entryError;
        const auto status = it->symlink_status(entryError);
        if (!entryError && fs::is_regular_file(status)) {
            const auto size = it->file_size(entryError);
            if (!entryError) {
                total += static_cast<std::int64_t>(size);
            }
        }
        it.increment(error);
        if (error) {
            break;
        }
    }
    return total;
}

ApplicationFileSizeResult ApplicationFileSizeCache::fileSize(const URL& bundleURL,
                                                             std::optional<Date> lastModified,
                                                             const Compute& compute) {
    const std::string key = inspectionCacheKeyPath(bundleURL);
    {
        std::lock_guard lock(lock_);
        const auto found = entriesByPath_.find(key);
        if (found != entriesByPath_.end() && found->second.lastModified == lastModified) {
            ++hits_;
            return ApplicationFileSizeResult{found->second.fileSize, true};
        }
        ++misses_;
    }
    const auto size = compute ? compute() : std::nullopt;
    std::lock_guard lock(lock_);
    entriesByPath_.insert_or_assign(key, Entry{lastModified, size});
    return ApplicationFileSizeResult{size, false};
}

std::int64_t ApplicationFileSizeCache::hits() const {
    std::lock_guard lock(lock_);
    return hits_;
}

std::int64_t ApplicationFileSizeCache::misses() const {
    std::lock_guard lock(lock_);
    return misses_;
}

ApplicationFileSizeCalculator::ApplicationFileSizeCalculator(
    std::shared_ptr<ApplicationFileSizeCache> cache)
    : fileSizeCache_(std::move(cache)) {}

ApplicationFileSizeResult
ApplicationFileSizeCalculator::fileSize(const URL& bundleURL,
                                        std::optional<Date> lastModified) const {
    if (!lastModified) {
        lastModified = contentModificationDate(bundleURL);
    }
    return fileSizeCache_->fileSize(bundleURL, lastModified,
                                    [&bundleURL] { return computeBundleFileSize(bundleURL); });
}

} // namespace veltrane
