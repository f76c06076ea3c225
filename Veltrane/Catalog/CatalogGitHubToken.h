#pragma once

// The GitHub token that goes with GitHub REST requests of the whole application, and the text of a
// GitHub release lookup that failed with an HTTP status.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Platform/Environment.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Date.h"

namespace veltrane {

// Environment variables that may hold a GitHub token, in the order they are consulted.
inline constexpr std::array<std::string_view, 3> gitHubTokenEnvironmentVariables{
    "VELTRANE_GITHUB_TOKEN", "GITHUB_TOKEN", "GH_TOKEN"};

// Where a GitHub token may come from.
struct GitHubTokenSources {
    // The connected GitHub session's access token when it stays valid for more than two minutes
    // after `now`; none otherwise.
    std::function<std::optional<std::string>(Date now)> freshStoredAccessToken;
    EnvironmentLookup environment;
    const Clock* clock = nullptr;
};

// The application has no store for GitHub sessions yet, so no session token is ever found: the
// environment alone can supply a token.
[[nodiscard]] std::optional<std::string> noStoredGitHubAccessToken(Date now);

// The stored-session lookup above, the process environment and the system clock.
[[nodiscard]] GitHubTokenSources standardGitHubTokenSources();

// The stored session's token, exactly as stored, while it is fresh; else the first of the
// environment variables that is not blank, trimmed. Never throws. The token is a secret: callers
// put it in an Authorization header and nowhere else (no log line, no error text).
[[nodiscard]] std::optional<std::string>
resolveGitHubToken(const GitHubTokenSources& sources = standardGitHubTokenSources());

// The user's text for a GitHub release lookup that ended with this HTTP status: a rate-limit
// sentence for 403 and 429, else "GitHub release lookup returned HTTP <status>.".
[[nodiscard]] std::string gitHubReleaseLookupFailureMessage(int statusCode);

} // namespace veltrane
