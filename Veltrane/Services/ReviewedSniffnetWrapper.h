#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The reviewed network monitor ships a small shell script as its main executable, which starts the
// real program beside it. Its reviewed values are configuration data of the release review: the
// bundle identifier and the SHA-256 (64 lower-case hexadecimal digits) of the reviewed script.
struct ReviewedWrapperScriptPins {
    std::string bundleIdentifier;
    std::string scriptSHA256;

    // Both values are set; an unconfigured pin recognises no bundle.
    [[nodiscard]] bool isConfigured() const {
        return !bundleIdentifier.empty() && !scriptSHA256.empty();
    }
};

inline constexpr std::string_view reviewedWrapperScriptName = "wrapper.sh";
inline constexpr std::string_view reviewedWrapperScriptPath = "Contents/MacOS/wrapper.sh";
inline constexpr std::string_view reviewedWrapperRealExecutablePath = "Contents/MacOS/sniffnet";
inline constexpr std::size_t reviewedWrapperScriptByteLimit = 4096;

// The reviewed values in use. Not configured yet: no reviewed script digest has been recorded, so
// no bundle is recognised and its script is treated as any other executable.
[[nodiscard]] const ReviewedWrapperScriptPins& reviewedSniffnetWrapperPins();

// The real executable behind the reviewed wrapper script (bundle + "Contents/MacOS/sniffnet") when
// the dictionary names the reviewed bundle identifier and "wrapper.sh" as its executable, script
// and real executable are regular files inside the bundle, and the script (at most 4096 bytes)
// has the reviewed digest. None otherwise; never fails.
[[nodiscard]] std::optional<URL>
isReviewedSniffnetWrapper(const URL& bundleURL, const PropertyListValue::Dictionary& info);
[[nodiscard]] std::optional<URL>
isReviewedSniffnetWrapper(const URL& bundleURL, const PropertyListValue::Dictionary& info,
                          const ReviewedWrapperScriptPins& pins);

// Whether `fileURL`, links resolved and standardised, lies inside the bundle (same treatment, path
// + "/" as prefix) and is a regular file. False when its type cannot be read.
[[nodiscard]] bool isRegularFileInsideBundle(const URL& fileURL, const URL& bundleURL);

} // namespace veltrane
