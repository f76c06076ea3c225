#include "Veltrane/Catalog/CatalogGitHubToken.h"

#include "Veltrane/Support/Text.h"

namespace veltrane {

std::optional<std::string> noStoredGitHubAccessToken(Date /*now*/) {
    return std::nullopt;
}

GitHubTokenSources standardGitHubTokenSources() {
    return {
        .freshStoredAccessToken = noStoredGitHubAccessToken,
        .environment = processEnvironment(),
        .clock = &systemClock(),
    };
}

std::optional<std::string> resolveGitHubToken(const GitHubTokenSources& sources) {
    const Clock& clock = sources.clock != nullptr ? *sources.clock : systemClock();
    if (sources.freshStoredAccessToken) {
        if (auto token = sources.freshStoredAccessToken(clock.now())) {
            return token;
        }
    }
    if (!sources.environment) {
        return std::nullopt;
    }
    for (const std::string_view name : gitHubTokenEnvironmentVariables) {
        if (const auto value = sources.environment(name)) {
            std::string token = text::trimmed(*value);
            if (!token.empty()) {
                return token;
            }
        }
    }
    return std::nullopt;
}

std::string gitHubReleaseLookupFailureMessage(int statusCode) {
    const std::string status = std::to_string(statusCode);
    if (statusCode == 403 || statusCode == 429) {
        return "GitHub release lookup was rate-limited (HTTP " + status +
               "). Connect GitHub under Settings > Updates to raise the limit.";
    }
    return "GitHub release lookup returned HTTP " + status + ".";
}

} // namespace veltrane
