#pragma once

#include <stop_token>
#include <string_view>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// Refreshes Homebrew's API metadata and tapped repositories, once per scan: the work is filed
// under its key in the current ScanMetadataSession, so requests of one scan share it.
class HomebrewAPIMetadataRefresher {
public:
    virtual ~HomebrewAPIMetadataRefresher() = default;

    // Refreshes the taps of the `brew` executable at `brewExecutable`. Throws on failure.
    virtual void refreshTaps(const URL& brewExecutable, std::stop_token stop) = 0;
};

// The task-local flag that makes Homebrew API metadata refreshes skip refreshing tapped
// repositories (off when not set).
inline constexpr std::string_view homebrewSkipsTappedRepositoryRefreshContextKey =
    "HomebrewAPIMetadataRefresher.skipsTappedRepositoryRefresh";

// The flag as the calling thread's task context holds it.
[[nodiscard]] bool homebrewSkipsTappedRepositoryRefresh();

} // namespace veltrane
