#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/Date.h"

namespace veltrane {

struct MacOSSoftwareUpdateCheckResult;

// The macOS row, Apple's system applications and the Command Line Tools: rows recognised by their
// identity rather than by a catalog.

inline constexpr std::string_view macOSSystemBundleIdentifier = "com.apple.macOS";
inline constexpr std::string_view softwareUpdateApplicationPath =
    "/System/Library/CoreServices/Software Update.app";
inline constexpr std::string_view systemVersionPropertyListPath =
    "/System/Library/CoreServices/SystemVersion.plist";
inline constexpr std::string_view commandLineToolsPackageIdentifier =
    "com.apple.pkg.CLTools_Executables";
inline constexpr std::string_view commandLineToolsInstalledPath =
    "/Library/Developer/CommandLineTools";

// A system row: the bundle identifier is exactly `macOSSystemBundleIdentifier`, or the path is
// exactly the Software Update application's or the system version file's (component rows qualify
// through their path). Exact comparisons: "com.apple.macos" is no system row.
[[nodiscard]] bool isAppleSystemApplication(const AppInventoryItem& item);

// Whether an installed macOS release reaches the macOS row's offer: only for the macOS row (by
// bundle identifier) with a non-blank offered version; a newer installed version reaches it, an
// older one does not; the same version reaches it only when both builds are known (trimmed, not
// empty) and equal. An equal version without build information does not reach the offer.
[[nodiscard]] bool macOSInstalledVersionReachesOffer(const AppInventoryItem& item,
                                                     std::string_view installedVersion,
                                                     std::string_view installedBuild);

// Whether a system row still has an update: for the macOS row with a non-blank offered version,
// unless its own version and build reach the offer; for every other item (components, a macOS
// row without an offered version) whether its status is `updateAvailable`.
[[nodiscard]] bool appleSystemItemHasUpdate(const AppInventoryItem& item);

// The version texts of a system row whose installed and offered versions are the same but whose
// builds (trimmed, both known) differ: ("15.5 (24F74)", "15.5 (24F77)") as (installed, offered).
// None for every other item.
[[nodiscard]] std::optional<std::pair<std::string, std::string>>
macOSVersionPair(const AppInventoryItem& item);

// The Command Line Tools row: its stored catalog policy carries a nested-item identity of the
// `xcode` adapter for exactly the package `commandLineToolsPackageIdentifier` installed at exactly
// `commandLineToolsInstalledPath`.
[[nodiscard]] bool isXcodeCommandLineToolsItem(const AppInventoryItem& item);

// How the Command Line Tools row shows its version. The package version carries the release,
// two or three further numbers and a ten-digit build stamp ("16.4.0.0.1.1747106510"): a text of
// five or six dot-separated components, each of ASCII digits only, the last exactly ten of them,
// shows as its first three components, the third left out when it is "0" ("16.4"). Any other
// text shows unchanged.
[[nodiscard]] std::string commandLineToolsDisplayVersion(std::string_view version);

// The Command Line Tools row with the Command Line Tools offer of a software update check applied;
// every other row unchanged. Until the Command Line Tools check rules are built, every row (the
// Command Line Tools row included) comes back unchanged: no offer is ever made from a check here.
[[nodiscard]] AppInventoryItem
applyCommandLineToolsUpdateCheck(const MacOSSoftwareUpdateCheckResult& result,
                                 const AppInventoryItem& item, bool includesBetaUpdates, Date now);

} // namespace veltrane
