#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Support/URL.h"

namespace veltrane {

class ProcessCommand;

// What is installed of the network service: the version its package receipt records and the
// version the installed service reports. Either is absent when it cannot be read.
struct ZeroTierProductState {
    std::optional<std::string> receiptVersion;
    std::optional<std::string> serviceVersion;

    bool operator==(const ZeroTierProductState&) const = default;
};

inline constexpr std::string_view zeroTierPackageIdentifier = "com.zerotier.pkg.ZeroTierOne";
inline constexpr std::string_view packageUtilityPath = "/usr/sbin/pkgutil";
inline constexpr std::string_view zeroTierServiceExecutablePath =
    "/Library/Application Support/ZeroTier/One/zerotier-one";
// Each of the two reads may block its caller this long.
inline constexpr double zeroTierStateCommandTimeoutSeconds = 5;

// The "pkg-version" text of a package receipt printed as a property list; nothing when the text is
// no property list, its root is no dictionary or the value is no text.
[[nodiscard]] std::optional<std::string> parsePackageReceiptVersion(std::string_view text);

// The first dotted number of two to four numeric parts in a tool's version output.
[[nodiscard]] std::optional<std::string> firstServiceVersion(std::string_view text);

// Runs the package utility for the receipt and the service executable with "-v", one after the
// other, each with a 5 s time-out. A command that cannot be run, times out or exits with another
// status than 0 leaves its value absent. Never throws. The executables are parameters so tests can
// put fake tools in their place.
[[nodiscard]] ZeroTierProductState readZeroTierProductState(
    ProcessCommand& runner, const URL& packageUtility = URL::fileURL(packageUtilityPath, false),
    const URL& serviceExecutable = URL::fileURL(zeroTierServiceExecutablePath, false));

} // namespace veltrane
