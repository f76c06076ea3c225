#pragma once

// Where a scan looks for applications (the default roots and the user's additional folders), and
// the path rules that compare application paths with scan roots.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Platform/UserFolders.h"
#include "Veltrane/Platform/VolumeEnumerator.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

struct AppInventoryItem;

// The preference (standard domain) holding the standardized paths of the user's additional scan
// folders, in the order they were added.
inline constexpr std::string_view additionalApplicationScanFolderPathsKey =
    "additionalApplicationScanFolderPaths";

// The bundle identifier a preference snapshot is written for when our bundle has none.
inline constexpr std::string_view fallbackPreferenceSnapshotBundleIdentifier =
    "com.zantiva-technologies.Veltrane";

// What the root rules read of the machine. Tests build their own; production code uses
// currentScanRootEnvironment().
struct ScanRootEnvironment {
    // The current user's home folder, as a directory URL.
    URL home = URL::fileURL("/", true);
    // Null: the system answers no volume list.
    std::shared_ptr<const VolumeEnumerator> volumes;
    // Answers the Hermes Agent release folder under the home folder when an installation is found
    // there. Empty: nothing is looked for (the Hermes installation rules are not built yet).
    std::function<std::optional<URL>(const URL& home)> hermesAgentReleaseFolder;
};

// The running user's home folder and the system's volumes.
[[nodiscard]] ScanRootEnvironment currentScanRootEnvironment();

// The default scan roots for `home`: "/Applications", "~/Applications",
// "/opt/Synology/C2IdentityAgent/bin", the volumes' "Applications" folders (`volumeRoots` when
// given, else those of the environment's volumes), the script folders of "/Library" and
// "~/Library", and the Hermes Agent release folder when one is found; duplicates by resolved path
// removed, keeping the first URL as given.
[[nodiscard]] std::vector<URL>
defaultScanRoots(const URL& home, const std::optional<std::vector<URL>>& volumeRoots,
                 const ScanRootEnvironment& environment = currentScanRootEnvironment());

// The "Applications" folder of each internal, local, writable, browsable volume that has one
// (and whose folder does not resolve into "/System/"), in the volumes' order, unresolved.
[[nodiscard]] std::vector<URL> mountedVolumeApplicationRoots(const VolumeEnumerator& volumes);

// The standardized paths of the default roots of the environment's home folder and volumes.
[[nodiscard]] std::vector<std::string>
defaultScanRootPaths(const ScanRootEnvironment& environment = currentScanRootEnvironment());

// Trimmed, "~" expanded to `home`, standardized as a directory path; "" for a blank text.
[[nodiscard]] std::string normalizedScanFolderPath(std::string_view rawPath, const URL& home);

// Each path normalized, blanks, repeats and the excluded paths (normalized too) dropped; first
// occurrences in the given order.
[[nodiscard]] std::vector<std::string>
normalizeAdditionalScanFolderPaths(const std::vector<std::string>& rawPaths,
                                   const std::vector<std::string>& excluding, const URL& home);

// The stored additional folders as directory URLs (a missing or wrongly typed value reads as
// empty), normalized against the default roots.
[[nodiscard]] std::vector<URL>
readAdditionalScanFolderURLs(const UserDefaultsReader& defaults,
                             const ScanRootEnvironment& environment = currentScanRootEnvironment());

// Writes the preference snapshot of a bundle's domain at a time.
using PreferenceSnapshotWriter =
    std::function<void(UserDefaults& defaults, const std::string& bundleIdentifier, Date now)>;

// What saving the additional folders needs beyond the defaults store.
struct ScanFolderSaveContext {
    ScanRootEnvironment roots = currentScanRootEnvironment();
    // Called when a save asks for a snapshot. Empty: no snapshot writer exists, nothing is
    // written.
    PreferenceSnapshotWriter writeSnapshot;
    // Our bundle's identifier; fallbackPreferenceSnapshotBundleIdentifier when absent.
    std::optional<std::string> mainBundleIdentifier;
    // Gives the time handed to the snapshot writer.
    std::reference_wrapper<const Clock> clock = systemClock();
    // Hears about a list or snapshot that could not be written. May be null.
    LogSink* log = nullptr;
};

// Normalizes `rawPaths` against the default roots, stores the list, synchronizes the store and,
// when `savesSnapshot`, writes the preference snapshot. Returns the stored list.
std::vector<std::string> saveAdditionalScanFolderPaths(const std::vector<std::string>& rawPaths,
                                                       UserDefaults& defaults, bool savesSnapshot,
                                                       const ScanFolderSaveContext& context = {});

// Appends the folders' standardized paths after the stored ones and saves the combination.
std::vector<std::string> addAdditionalScanFolders(const std::vector<URL>& folders,
                                                  UserDefaults& defaults, bool savesSnapshot,
                                                  const ScanFolderSaveContext& context = {});

// Saves the stored list without the folder at `rawPath` (compared normalized). A blank path
// removes nothing but still saves the list in normalized form.
std::vector<std::string> removeAdditionalScanFolder(std::string_view rawPath,
                                                    UserDefaults& defaults, bool savesSnapshot,
                                                    const ScanFolderSaveContext& context = {});

// The rows Settings shows and never removes: "/Applications" and "~/Applications", standardized.
[[nodiscard]] std::vector<std::string> fixedScanFolderPaths(const URL& home);

// Downloads, Desktop and Documents of the user domain, in this order, as directory URLs.
[[nodiscard]] std::vector<URL> privacyProtectedUserFolderURLs(const UserFolders& userFolders);

// The roots whose lower-cased resolved path lies in none of the folders (or in at least one),
// in order. A folder contains itself and what lies below "<folder>/".
[[nodiscard]] std::vector<URL> rootsOutsideFolders(const std::vector<URL>& roots,
                                                   const std::vector<URL>& folders);
[[nodiscard]] std::vector<URL> rootsInsideFolders(const std::vector<URL>& roots,
                                                  const std::vector<URL>& folders);

struct UniqueURLs {
    std::vector<URL> urls;
    std::size_t removedCount = 0;

    bool operator==(const UniqueURLs&) const = default;
};

// The URLs whose standardized path was not seen before, in order, and how many were dropped.
[[nodiscard]] UniqueURLs uniqueURLsByStandardizedPath(const std::vector<URL>& urls);

// Known bundle sizes by resolved bundle path. A path seen with two different sizes is left out.
[[nodiscard]] std::unordered_map<std::string, std::int64_t>
fileSizesByResolvedBundlePath(const std::vector<AppInventoryItem>& items);

} // namespace veltrane
