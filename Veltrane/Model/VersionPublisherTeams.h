#pragma once

#include <string_view>

// Configuration data of the version rules: the Apple team identifiers that single out a few
// publishers' genuine copies (a task manager's pre-release series, and the publishers whose
// builds are vendor builds). They prove nothing on their own; signing status and bundle
// identifier are checked beside them. Replace a value here when a publisher signs with another
// team.
namespace veltrane::publisherTeam {

inline constexpr std::string_view taskManager = "TMG7Q2K4PA";
inline constexpr std::string_view foobar2000 = "FB2K8M3N5C";
inline constexpr std::string_view amazingSlowDowner = "RMS4D6W2LB";
inline constexpr std::string_view camtasia = "TSC7J5H3QE";

} // namespace veltrane::publisherTeam
