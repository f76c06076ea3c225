#pragma once

// What every catalog network access shares: the GitHub token that goes with GitHub REST requests,
// the texts of failed GitHub lookups, and the error of a hosted catalog request that ended with an
// HTTP error status.

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Platform/Environment.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Error.h"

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

// A hosted catalog request that ended with an HTTP error status. `code` is the machine-readable
// code of the service's JSON error body, when it gave one; it is not part of the user's text.
class HostedCatalogHTTPError : public Error {
public:
    explicit HostedCatalogHTTPError(int statusCode, std::optional<std::string> code = std::nullopt);

    [[nodiscard]] int statusCode() const { return statusCode_; }
    [[nodiscard]] const std::optional<std::string>& code() const { return code_; }

private:
    int statusCode_;
    std::optional<std::string> code_;
};

// Codes with which the hosted service says that its own upstream failed; splitting the batch
// would only repeat the failure.
inline constexpr std::array<std::string_view, 5> hostedCatalogUpstreamFailureCodes{
    "upstream_deadline", "upstream_invalid_body", "upstream_transport",
    "catalog_lookup_incomplete", "catalog_database_unavailable"};

// Whether a failed batch lookup may be split and the parts retried: a HostedCatalogHTTPError of
// status 500 or 502 whose code (compared exactly) is no upstream failure code.
[[nodiscard]] bool isSplittableHostedCatalogFailure(const std::exception_ptr& error);

} // namespace veltrane
