#pragma once

#include <string_view>

namespace veltrane {

// A reviewed compatibility record may state that an Intel-only build runs under Rosetta on
// Apple silicon up to this ceiling; the evidence then carries this qualification text and lists
// exactly this one architecture.
inline constexpr std::string_view reviewedRosettaCompatibility = "through_macos_27";
inline constexpr std::string_view reviewedRosettaArchitecture = "x86_64";
// The macOS versions the qualification covers: from the first (inclusive) to the second
// (exclusive), by the version comparator.
inline constexpr std::string_view reviewedMacOSCeilingMinimumVersion = "15.0";
inline constexpr std::string_view reviewedMacOSCeilingMaximumVersionExclusive = "28.0";

// Whether this Mac is inside the reviewed Rosetta ceiling: the host architecture name (as
// HostFacts reports it) is exactly "arm64", and the macOS version text is one to three digits
// followed by at most two groups of a dot and one to five digits, compares not below 15.0 and
// compares below 28.0. Never throws.
[[nodiscard]] bool isWithinReviewedMacOSCeiling(std::string_view hostArchitecture,
                                                std::string_view macOSVersion);

// The same test, under the name the inventory model's compatibility rule uses.
[[nodiscard]] inline bool isWithinRosettaQualificationWindow(std::string_view hostArchitecture,
                                                             std::string_view macOSVersion) {
    return isWithinReviewedMacOSCeiling(hostArchitecture, macOSVersion);
}

} // namespace veltrane
