#pragma once

// Process-lifetime caches of the four expensive facts that bundle inspection reads (Info
// dictionary, code-signing facts, executable architectures, size on disk), each keyed by the
// bundle's standardised path with symbolic links resolved and validated against cheap file
// identities, so that a rescan of unchanged bundles repeats none of the expensive work.
//
// Each cache holds one lock only around its table and counters; loading, evaluation and
// computation run outside it, so two concurrent misses for one key both compute and the later
// store wins. Status callbacks run after the lock is released. Nothing is persisted or evicted.

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Platform/CodeSigningInspector.h"
#include "Veltrane/Services/ApplicationInspectionFingerprint.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

class BundleInspectionSnapshot;

// How deeply signatures are checked during inspection.
enum class SignatureValidationMode { basic, full };

// What one cache lookup did, as the slow-inspection log writes it.
enum class InspectionCacheStatus { hit, miss, bypassed, unavailable, notRequested, unknown };

// "hit", "miss", "bypassed", "unavailable", "not_requested", "unknown".
[[nodiscard]] std::string_view logText(InspectionCacheStatus status);

// Told how a lookup went; may be empty.
using InspectionCacheStatusCallback = std::function<void(InspectionCacheStatus)>;

// The signing facts of a bundle.
struct SigningInfo {
    AppInventoryItem::SigningStatus status = AppInventoryItem::SigningStatus::unknown;
    std::optional<std::string> teamIdentifier;
    bool isTestFlight = false;

    friend bool operator==(const SigningInfo&, const SigningInfo&) = default;
};

// The key of every cache: the bundle URL's path, standardised, with symbolic links resolved.
[[nodiscard]] std::string inspectionCacheKeyPath(const URL& bundleURL);

// The content modification date of a file or folder (links followed); none when it cannot be
// read.
[[nodiscard]] std::optional<Date> contentModificationDate(const URL& url);

// A file time of a stat call as a date (to the microsecond).
[[nodiscard]] Date dateFromFileTime(const struct timespec& time);

// --- Info dictionary ---

// The identity of the Info.plist file that describes a bundle, from one stat call (links followed).
struct ApplicationInfoDictionaryCacheFingerprint {
    std::int32_t deviceID = 0;
    std::uint64_t fileID = 0;
    std::int64_t fileSize = 0;
    std::int64_t contentModificationSeconds = 0;
    std::int64_t contentModificationNanoseconds = 0;
    std::int64_t statusChangeSeconds = 0;
    std::int64_t statusChangeNanoseconds = 0;

    friend bool operator==(const ApplicationInfoDictionaryCacheFingerprint&,
                           const ApplicationInfoDictionaryCacheFingerprint&) = default;
};

// None when the bundle has no Info.plist (resolveWrappedApplicationBundle) or stat fails.
[[nodiscard]] std::optional<ApplicationInfoDictionaryCacheFingerprint>
captureInfoDictionaryFingerprint(const URL& bundleURL);

// The identity of the given Info.plist file; none when stat fails.
[[nodiscard]] std::optional<ApplicationInfoDictionaryCacheFingerprint>
infoDictionaryFileFingerprint(const URL& infoPlistURL);

// Dictionaries are held immutable and shared: the inspection that parsed one and the cache that
// keeps it for the next scan hold the same value, so neither a hit nor a miss copies it.
class ApplicationInfoDictionaryCache {
public:
    using Dictionary = PropertyListValue::Dictionary;
    using SharedDictionary = std::shared_ptr<const Dictionary>;
    using Loader = std::function<std::optional<Dictionary>()>;
    using SharedLoader = std::function<SharedDictionary()>;

    struct Entry {
        ApplicationInfoDictionaryCacheFingerprint fingerprint;
        // Null when the file could not be read.
        SharedDictionary info;
    };

    // The cached dictionary while its fingerprint still equals `fingerprint` (status hit);
    // otherwise (status miss) the loader's answer, stored under the key unless another lookup
    // stored an entry with an equal fingerprint meanwhile, whose value is then returned instead.
    // Null when the file could not be read.
    [[nodiscard]] SharedDictionary
    cachedInfoDictionary(const URL& bundleURL,
                         const ApplicationInfoDictionaryCacheFingerprint& fingerprint,
                         const InspectionCacheStatusCallback& status, const Loader& loader);
    // The same under a key the caller already made (inspectionCacheKeyPath of the bundle), with a
    // loader that hands over a dictionary it already shares.
    [[nodiscard]] SharedDictionary
    cachedInfoDictionary(const std::string& key,
                         const ApplicationInfoDictionaryCacheFingerprint& fingerprint,
                         const InspectionCacheStatusCallback& status, const SharedLoader& loader);

private:
    std::mutex lock_;
    std::unordered_map<std::string, Entry> entriesByPath_;
};

// --- Signing ---

class ApplicationSigningInfoCache {
public:
    struct Key {
        std::string path;
        SignatureValidationMode signatureValidationMode = SignatureValidationMode::basic;

        friend auto operator<=>(const Key&, const Key&) = default;
    };
    struct Entry {
        Date lastModified;
        // Shared with the other caches that hold the same capture of the bundle.
        std::shared_ptr<const ApplicationInspectionFingerprint> fingerprint;
        SigningInfo signingInfo;
    };

    // The stored facts when the entry's date equals `lastModified` and its fingerprint matches.
    [[nodiscard]] std::optional<SigningInfo>
    lookup(const Key& key, Date lastModified,
           const ApplicationInspectionFingerprint& fingerprint) const;
    // Stores the entry, replacing any older one.
    void store(const Key& key, Entry entry);

private:
    mutable std::mutex lock_;
    std::map<Key, Entry> entriesByKey_;
};

// The static-code services that the default signing evaluation asks, as closures so that every
// branch of it can be tested; `staticCodeSigningServices` builds the real ones.
struct StaticCodeSigningServices {
    // The signing information that the bundle's signature records, unvalidated. None when no
    // static code object can be made for the bundle.
    std::function<std::optional<SigningInformation>(const URL&)> signingInformation;
    // Whether the signature is valid with no requirement, at the given depth.
    std::function<bool(const URL&, SignatureValidationMode)> checkValidity;
    // Whether the signature satisfies the TestFlight requirement ("anchor apple generic and
    // certificate leaf[field.1.2.840.113635.100.6.1.25.1] exists", strictly, nested code, every
    // architecture); none when the requirement cannot be made.
    std::function<std::optional<bool>(const URL&)> satisfiesTestFlightRequirement;
    // The photo-enhancer publisher's 10-character team identifier. Not configured (empty): no
    // copy of that application is recognised as installed by its own installer.
    std::string topazLabsTeamIdentifier;
    // Whether the installed copy of that application is verified as its installer's (bundle URL,
    // short version, build). Empty: never.
    std::function<bool(const URL&, std::string_view, std::string_view)>
        isVerifiedTopazPhotoAIInstallation;
};

// Services over the given reader (which must outlive them). The reader validates every
// signature fully, so basic mode is as strict as full here, and it offers no TestFlight
// requirement, so nothing counts as a TestFlight build.
[[nodiscard]] StaticCodeSigningServices
staticCodeSigningServices(const StaticCodeSignatureReader& reader);

// The signing identifier of the photo-enhancer application handled by the rule above.
inline constexpr std::string_view topazPhotoAISigningIdentifier = "com.topazlabs.TopazPhotoAI";

// The default signing evaluation. Never fails.
[[nodiscard]] SigningInfo evaluateSigningInfo(const URL& bundleURL, SignatureValidationMode mode,
                                              const StaticCodeSigningServices& services);

// --- Architectures ---

class ApplicationArchitecturesCache {
public:
    using Compute = std::function<std::vector<std::string>()>;

    struct Entry {
        Date lastModified;
        std::shared_ptr<const ApplicationInspectionFingerprint> fingerprint;
        std::vector<std::string> architectures;
    };

    // The stored list when the entry's date equals `lastModified` and the key files' fingerprint
    // matches (hit); otherwise (miss) the computed list, stored.
    [[nodiscard]] std::vector<std::string>
    architectures(const URL& bundleURL, Date lastModified,
                  const InspectionCacheStatusCallback& status, const Compute& compute);
    // The same under a key and with a fingerprint (without all files) the caller already made.
    [[nodiscard]] std::vector<std::string>
    architectures(const std::string& key, Date lastModified,
                  std::shared_ptr<const ApplicationInspectionFingerprint> fingerprint,
                  const InspectionCacheStatusCallback& status, const Compute& compute);

private:
    std::mutex lock_;
    std::unordered_map<std::string, Entry> entriesByPath_;
};

// The labels of the bundle's main executable; empty when it has none.
[[nodiscard]] std::vector<std::string>
computeBundleArchitectures(const URL& bundleURL, const PropertyListValue::Dictionary& info,
                           const CodeSigningInspector& inspector);
// The same from an inspection's snapshot of the bundle.
[[nodiscard]] std::vector<std::string>
computeBundleArchitectures(const BundleInspectionSnapshot& bundle,
                           const PropertyListValue::Dictionary& info,
                           const CodeSigningInspector& inspector);

// --- Size on disk ---

// The sum of the sizes of the regular files anywhere below the bundle (hidden ones included;
// links and other entries add nothing, links are not followed). None when the folder cannot be
// listed; 0 for an empty bundle.
[[nodiscard]] std::optional<std::int64_t> computeBundleFileSize(const URL& bundleURL);

struct ApplicationFileSizeResult {
    std::optional<std::int64_t> fileSize;
    bool cacheHit = false;

    friend bool operator==(const ApplicationFileSizeResult&,
                           const ApplicationFileSizeResult&) = default;
};

class ApplicationFileSizeCache {
public:
    using Compute = std::function<std::optional<std::int64_t>()>;

    struct Entry {
        std::optional<Date> lastModified;
        std::optional<std::int64_t> fileSize;
    };

    // A hit when an entry exists whose date equals `lastModified` (two absent dates are equal).
    [[nodiscard]] ApplicationFileSizeResult
    fileSize(const URL& bundleURL, std::optional<Date> lastModified, const Compute& compute);

    // Lookups since the cache was made.
    [[nodiscard]] std::int64_t hits() const;
    [[nodiscard]] std::int64_t misses() const;

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, Entry> entriesByPath_;
    std::int64_t hits_ = 0;
    std::int64_t misses_ = 0;
};

// What computes the size on disk of a bundle for inspection and the inventory view.
class ApplicationFileSizeCalculating {
public:
    virtual ~ApplicationFileSizeCalculating() = default;
    // Without a date the bundle's own content modification date is read.
    [[nodiscard]] virtual ApplicationFileSizeResult
    fileSize(const URL& bundleURL, std::optional<Date> lastModified) const = 0;
};

class ApplicationFileSizeCalculator final : public ApplicationFileSizeCalculating {
public:
    explicit ApplicationFileSizeCalculator(std::shared_ptr<ApplicationFileSizeCache> cache);

    [[nodiscard]] ApplicationFileSizeResult
    fileSize(const URL& bundleURL, std::optional<Date> lastModified) const override;

    [[nodiscard]] const std::shared_ptr<ApplicationFileSizeCache>& fileSizeCache() const {
        return fileSizeCache_;
    }

private:
    std::shared_ptr<ApplicationFileSizeCache> fileSizeCache_;
};

// The four caches. The application makes one set per process and hands it to every scanner (a
// copy shares the caches); tests make their own.
struct InspectionCaches {
    std::shared_ptr<ApplicationInfoDictionaryCache> infoDictionary =
        std::make_shared<ApplicationInfoDictionaryCache>();
    std::shared_ptr<ApplicationSigningInfoCache> signingInfo =
        std::make_shared<ApplicationSigningInfoCache>();
    std::shared_ptr<ApplicationArchitecturesCache> architectures =
        std::make_shared<ApplicationArchitecturesCache>();
    std::shared_ptr<ApplicationFileSizeCache> fileSize =
        std::make_shared<ApplicationFileSizeCache>();
};

} // namespace veltrane
