#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// The system's classification of a release: stable, beta, release candidate, being rolled out to
// part of the users, or not known.
enum class AppReleaseChannel { stable, beta, releaseCandidate, phasedCohort, unknown };

inline constexpr std::array<AppReleaseChannel, 5> allAppReleaseChannels = {
    AppReleaseChannel::stable, AppReleaseChannel::beta, AppReleaseChannel::releaseCandidate,
    AppReleaseChannel::phasedCohort, AppReleaseChannel::unknown};

inline constexpr auto appReleaseChannelRawValues = makeRawValueTable<AppReleaseChannel>({
    {AppReleaseChannel::stable, "stable"},
    {AppReleaseChannel::beta, "beta"},
    {AppReleaseChannel::releaseCandidate, "release_candidate"},
    {AppReleaseChannel::phasedCohort, "phased_cohort"},
    {AppReleaseChannel::unknown, "unknown"},
});
[[nodiscard]] inline std::string_view toRawValue(AppReleaseChannel channel) {
    return appReleaseChannelRawValues.toRaw(channel);
}
[[nodiscard]] inline std::optional<AppReleaseChannel>
fromRawValue(std::string_view raw, std::type_identity<AppReleaseChannel>) {
    return appReleaseChannelRawValues.fromRaw(raw);
}

// Beta and release candidate; a phased rollout is a stable release that not everyone gets yet.
[[nodiscard]] constexpr bool isPrerelease(AppReleaseChannel channel) {
    return channel == AppReleaseChannel::beta || channel == AppReleaseChannel::releaseCandidate;
}

// "Stable", "Beta", "RC", "Rolling out" or "Unknown", localized.
[[nodiscard]] std::string displayText(AppReleaseChannel channel);

} // namespace veltrane
