#pragma once

// What one inspection knows of one bundle, read from the file system at most once: the bundle's
// resolved path, its status, the Info.plist that describes it (found, read, parsed and identified
// once) and the fingerprints the inspection caches compare. Every step of the inspection asks the
// snapshot instead of reading the bundle again.
//
// Containment ("does this location lie inside the bundle") follows the bundle reader's rule
// (resolved and standardised, below the resolved bundle path) without resolving the location's
// whole path: a location named below the bundle path whose steps below the bundle are no symbolic
// links lies inside by construction; only otherwise is its path resolved in full.
//
// A snapshot belongs to one inspection on one thread: its answers are computed on first use and
// kept, so it is neither copied nor shared.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Scanning/InspectionCaches.h"
#include "Veltrane/Services/ApplicationInspectionFingerprint.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

class BundleInspectionSnapshot {
public:
    using Dictionary = PropertyListValue::Dictionary;
    // Shared with the inspection caches, which keep the dictionary for the next scan.
    using SharedDictionary = std::shared_ptr<const Dictionary>;

    explicit BundleInspectionSnapshot(URL bundleURL);
    BundleInspectionSnapshot(const BundleInspectionSnapshot&) = delete;
    BundleInspectionSnapshot& operator=(const BundleInspectionSnapshot&) = delete;

    [[nodiscard]] const URL& bundleURL() const { return bundleURL_; }

    // The bundle path, standardised with symbolic links resolved (the inspection caches' key).
    [[nodiscard]] const std::string& resolvedPath() const;

    // Whether the bundle path names a folder (links followed).
    [[nodiscard]] bool isFolder() const;
    // The bundle's content modification date (links followed); none when it cannot be read.
    [[nodiscard]] std::optional<Date> lastModified() const;

    // Whether `location`, resolved and standardised, lies below the resolved bundle path.
    [[nodiscard]] bool contains(const URL& location) const;
    // The path of `location`, standardised with links resolved.
    [[nodiscard]] std::string resolvedPathOf(const URL& location) const;

    // The Info.plist that describes the bundle, as resolveWrappedApplicationBundle finds it.
    [[nodiscard]] const std::optional<URL>& infoPlistURL() const;
    // The identity of that file; none without one or when it cannot be read.
    [[nodiscard]] const std::optional<ApplicationInfoDictionaryCacheFingerprint>&
    infoDictionaryFingerprint() const;

    // The Info dictionary: the one given by `adoptInfoDictionary`, else the file's, read and
    // parsed on first use. Null when there is none or it cannot be read.
    [[nodiscard]] const SharedDictionary& infoDictionary() const;
    // The file's dictionary, read and parsed at most once, whatever was adopted.
    [[nodiscard]] const SharedDictionary& readInfoDictionary() const;
    // Takes the dictionary that a cache holds for this very file (same fingerprint).
    void adoptInfoDictionary(SharedDictionary info);

    // The executable that the platform's bundle services name (platformBundleExecutableURL).
    [[nodiscard]] const std::optional<URL>& platformExecutableURL() const;

    // The inspection fingerprint of the bundle, captured once per kind; shared, so the caches
    // that keep it hold one copy.
    [[nodiscard]] const std::shared_ptr<const ApplicationInspectionFingerprint>&
    fingerprint(bool includeAllFiles) const;

private:
    struct BundleStatus {
        bool isFolder = false;
        std::optional<Date> lastModified;
    };

    // The text of `location`'s path below the bundle path when it names only plain steps (no
    // empty, "." or ".." step) and none of them is a symbolic link; none otherwise.
    [[nodiscard]] std::optional<std::string> linkFreeRelativePath(const URL& location) const;
    [[nodiscard]] const BundleStatus& status() const;

    URL bundleURL_;
    // The bundle's file-system path without a trailing "/" (except for the root itself).
    std::string bundlePath_;

    mutable std::optional<std::string> resolvedPath_;
    mutable std::optional<BundleStatus> status_;
    mutable std::optional<std::optional<URL>> infoPlistURL_;
    mutable std::optional<std::optional<ApplicationInfoDictionaryCacheFingerprint>>
        infoDictionaryFingerprint_;
    mutable std::optional<SharedDictionary> readInfo_;
    std::optional<SharedDictionary> adoptedInfo_;
    mutable std::optional<std::optional<URL>> platformExecutableURL_;
    mutable std::shared_ptr<const ApplicationInspectionFingerprint> fingerprint_;
    mutable std::shared_ptr<const ApplicationInspectionFingerprint> allFilesFingerprint_;
};

} // namespace veltrane
