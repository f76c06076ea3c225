#pragma once

#include <optional>
#include <string>
#include <string_view>

// Configuration data of the version rules: the Apple team identifiers that single out a few
// publishers' genuine copies (a task manager's pre-release series, and the publishers whose
// builds are vendor builds). They prove nothing on their own; signing status and bundle
// identifier are checked beside them. The values are configuration the build supplies.
namespace veltrane::publisher_team {

// Empty means the build carries no value for that publisher: its rule then recognises no copy,
// and the copy's versions are read the ordinary way.
inline constexpr std::string_view taskManager{};
inline constexpr std::string_view foobar2000{};
inline constexpr std::string_view amazingSlowDowner{};
inline constexpr std::string_view camtasia{};

// Whether a copy's team identifier equals a configured publisher team (never when unconfigured).
[[nodiscard]] constexpr bool matches(const std::optional<std::string>& teamIdentifier,
                                     std::string_view configured) {
    return !configured.empty() && teamIdentifier.has_value() && *teamIdentifier == configured;
}

} // namespace veltrane::publisher_team
